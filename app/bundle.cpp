// The exported entry point of the application library lives here.

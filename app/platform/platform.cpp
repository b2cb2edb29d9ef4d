// Shared layers over platform facilities that need no screen.

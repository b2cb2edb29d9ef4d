#include <cstdio>

int main()
{
    std::fputs("Ovrin: there is no app to start yet.\n", stderr);
    return 0;
}

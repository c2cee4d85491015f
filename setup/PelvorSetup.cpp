// The setup program is not built yet: this program says so and ends with a failure status.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "PelvorSetup: the setup program is not available in this build.\n");
    return 1;
}

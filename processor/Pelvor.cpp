// The mail processor is not built yet: this program says so and ends with a failure status.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "Pelvor: the mail processor is not available in this build.\n");
    return 1;
}

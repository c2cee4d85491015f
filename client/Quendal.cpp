// The mail client is not built yet: this program says so and ends with a failure status,
// so that nothing mistakes it for a working client.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "quendal: the mail client is not available in this build.\n");
    return 1;
}

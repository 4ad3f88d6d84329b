#include <cstdio>

int main()
{
    std::puts("lmcourse: the client has no screens yet; nothing to run.");
    return 0;
}

#include "platform/core/ThreadName.h"

#include <pthread.h>

namespace core {

void setCurrentThreadName(std::string_view name)
{
    // The limit is 16 bytes with the terminator; a longer name would be refused whole.
    std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string currentThreadName()
{
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

} // namespace core

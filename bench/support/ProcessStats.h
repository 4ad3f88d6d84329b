#pragma once

// What this process costs, read from the kernel: memory, processor time, wake-ups and threads.

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lmbench {

// A "Field:  123 kB" line of a /proc status file, in kilobytes (-1 when absent).
inline long statusValue(const char* file, const std::string& field)
{
    std::ifstream status(file);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

inline double residentMB() { return double(statusValue("/proc/self/status", "VmRSS:")) / 1024; }
inline double peakResidentMB() { return double(statusValue("/proc/self/status", "VmHWM:")) / 1024; }
// What the heap holds for the program (every arena), apart from what it keeps free: growing
// with the resident size, memory is held; flat, the resident growth is the allocator's slack.
inline double heapInUseMB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024 * 1024);
}
// The resident size in parts, from /proc/self/smaps: what no file backs (the heap, thread stacks,
// pixels and frames mapped on their own), the font files' pages (counted once per mapping: a font
// mapped by several font maps counts several times, as the kernel counts it), and the rest (the
// program, its libraries, shared memory with the display server).
struct ResidentParts {
    double anonymousMB = 0, fontsMB = 0, otherMB = 0;
    int fontMappings = 0;
};
inline ResidentParts residentParts()
{
    ResidentParts parts;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool font = false;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            font = line.find("/fonts/") != std::string::npos;
            parts.fontMappings += font;
        } else if (line.rfind("Rss:", 0) == 0) {
            const double mb = double(std::strtol(line.c_str() + 4, nullptr, 10)) / 1024;
            (font ? parts.fontsMB : parts.otherMB) += mb;
        } else if (line.rfind("Anonymous:", 0) == 0) {
            const double mb = double(std::strtol(line.c_str() + 10, nullptr, 10)) / 1024;
            parts.anonymousMB += mb;
            parts.otherMB -= mb;
        }
    }
    return parts;
}
// What the heap holds from the system (every arena, and blocks mapped on their own), used or not.
inline double heapHeldMB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.arena + m.hblkhd) / (1024 * 1024);
}

// Each heap arena as malloc_info reports it: what it holds from the system and what of that is
// free (in its bins and fast bins), with blocks mapped on their own as one more line (number -1).
struct HeapArena {
    int number = 0;
    double heldMB = 0, freeMB = 0;
};
inline std::vector<HeapArena> heapArenas()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return {};
    malloc_info(0, out);
    std::fclose(out);
    const std::string xml(text, size);
    std::free(text);
    auto attribute = [&](size_t at, const char* name) {
        const size_t key = xml.find(std::string(name) + "=\"", at);
        return key == std::string::npos ? 0.0 : std::strtod(xml.c_str() + key + std::char_traits<char>::length(name) + 2, nullptr);
    };
    std::vector<HeapArena> arenas;
    // Every arena's own lines first; the totals after the last arena.
    size_t at = 0;
    while ((at = xml.find("<heap nr=", at)) != std::string::npos) {
        const size_t end = xml.find("</heap>", at);
        HeapArena arena;
        arena.number = int(attribute(at, "nr"));
        for (size_t t = xml.find("<total ", at); t < end; t = xml.find("<total ", t + 1))
            arena.freeMB += attribute(t, "size") / (1024 * 1024);
        if (const size_t current = xml.find("<system type=\"current\"", at); current < end)
            arena.heldMB = attribute(current, "size") / (1024 * 1024);
        arenas.push_back(arena);
        at = end;
    }
    if (const size_t mapped = xml.find("<total type=\"mmap\"", at); mapped != std::string::npos)
        arenas.push_back({-1, attribute(mapped, "size") / (1024 * 1024), 0});
    return arenas;
}

// The resident size of each mapped file (libraries, fonts, the program), largest first.
inline std::vector<std::pair<std::string, double>> residentByFile()
{
    std::map<std::string, double> files;
    std::ifstream smaps("/proc/self/smaps");
    std::string line, file;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            const size_t slash = line.find('/');
            file = slash == std::string::npos ? std::string() : line.substr(slash);
        } else if (!file.empty() && line.rfind("Rss:", 0) == 0) {
            files[file] += double(std::strtol(line.c_str() + 4, nullptr, 10)) / 1024;
        }
    }
    std::vector<std::pair<std::string, double>> sorted(files.begin(), files.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

// Restarts the peak from the current size.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Processor time of the whole process (every thread, user and system), in seconds.
inline double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor time of the calling thread, in seconds.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// How often the calling thread went to sleep and was woken: an idle loop's wake-ups.
inline long threadWakeups() { return statusValue("/proc/thread-self/status", "voluntary_ctxt_switches:"); }

// The process's threads by name (as top -H shows them).
inline std::map<std::string, int> threadsByName()
{
    std::map<std::string, int> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    closedir(tasks);
    return names;
}

inline int threadCount()
{
    int count = 0;
    for (const auto& [name, n] : threadsByName())
        count += n;
    return count;
}

} // namespace lmbench

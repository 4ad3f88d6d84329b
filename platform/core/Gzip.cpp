/*
 * Both functions feed zlib input in slices of at most UINT_MAX bytes, because avail_in is a uInt,
 * and drain output through a 64 KiB stack buffer. compress adds a gzip wrapper. decompress accepts
 * gzip or zlib, stops once the output exceeds a size cap, and treats a stream that stalls without
 * its end as damaged.
 */
#include "platform/core/Gzip.h"

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace core {

namespace {
// windowBits above 15 selects the gzip wrapper; +32 on inflate detects gzip or zlib.
constexpr int kGzipWindow = 15 + 16;
constexpr int kDetectWindow = 15 + 32;
constexpr size_t kChunk = 64 * 1024;

// zlib's next_in is non-const, but deflate and inflate only read through it.
Bytef* bytes(std::string_view data) { return reinterpret_cast<Bytef*>(const_cast<char*>(data.data())); }
} // namespace

std::string Gzip::compress(std::string_view data, int level)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out;
    size_t pos = 0;
    int rc = Z_OK;
    do {
        // A 5 GiB input goes in as UINT_MAX bytes and then the remainder. An empty input takes one
        // Z_FINISH pass and still yields a header and trailer.
        const size_t take = std::min(data.size() - pos, size_t(UINT_MAX));
        z.next_in = bytes(data.substr(pos));
        z.avail_in = static_cast<uInt>(take);
        pos += take;
        const int flush = pos == data.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            char buf[kChunk];
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = kChunk;
            rc = deflate(&z, flush);
            // A full buffer means more output may be pending, so deflate is called again.
            out.append(buf, kChunk - z.avail_out);
        } while (z.avail_out == 0);
    } while (rc != Z_STREAM_END && rc != Z_STREAM_ERROR);
    deflateEnd(&z);
    // Successful gzip output is never empty, so "" signals failure.
    return rc == Z_STREAM_END ? out : std::string();
}

std::optional<std::string> Gzip::decompress(std::string_view data, size_t maxSize)
{
    z_stream z{};
    if (inflateInit2(&z, kDetectWindow) != Z_OK)
        return std::nullopt;
    std::string out;
    size_t pos = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.avail_in == 0 && pos < data.size()) {
            const size_t take = std::min(data.size() - pos, size_t(UINT_MAX));
            z.next_in = bytes(data.substr(pos));
            z.avail_in = static_cast<uInt>(take);
            pos += take;
        }
        char buf[kChunk];
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = kChunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, kChunk - z.avail_out);
        // The cap is checked after each chunk, so at most 64 KiB beyond maxSize is held before
        // refusal.
        if (out.size() > maxSize)
            rc = Z_MEM_ERROR;
        // No progress with nothing left to feed: the stream is cut short.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && pos == data.size() && z.avail_out != 0))
            rc = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    // Errors, a needed dictionary, or the size cap all end here; bytes after the stream end are
    // ignored.
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace core

/*
 * Builds a multipart/form-data body from parts kept in order, each stored as a ready-made header
 * block plus raw data. Names and file names pass through escapeHeaderValue, and MIME types have
 * line breaks stripped, before they enter a header block. body() joins the parts with the boundary
 * made at construction.
 */
#include "platform/net/MultipartFormData.h"

#include <cstdio>

#include "platform/core/Random.h"
#include "platform/net/Url.h"

namespace net {

namespace {

std::string escapeHeaderValue(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A name like a"b becomes a%22b, so the quoted value cannot close early or start a new
        // header line.
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string sanitizedMimeType(const std::string& type)
{
    std::string out;
    // Line breaks are dropped rather than escaped, so the type stays one header line.
    for (char c : type)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace

MultipartFormData::MultipartFormData()
{
    // Random, so the boundary cannot be chosen by whoever supplies the parts' contents.
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(core::Random::next()),
                  static_cast<unsigned long long>(core::Random::next()));
    m_boundary = std::string("Boundary+") + hex;
}

void MultipartFormData::appendPart(const std::string& name, const std::string& data)
{
    m_parts.push_back({"Content-Disposition: form-data; name=\"" + escapeHeaderValue(name) + "\"\r\n", data});
}

void MultipartFormData::appendPart(const std::string& name, const std::string& fileName, const std::string& mimeType,
                                   const std::string& data)
{
    m_parts.push_back({"Content-Disposition: form-data; name=\"" + escapeHeaderValue(name) + "\"; filename=\"" +
                           escapeHeaderValue(fileName) + "\"\r\nContent-Type: " + sanitizedMimeType(mimeType) + "\r\n",
                       data});
}

void MultipartFormData::appendParameters(const Json& parameters)
{
    // Round-trips through form encoding, so nested JSON flattens exactly as a url-encoded body
    // would, in parseQuery's order.
    for (auto& [name, value] : parseQuery(formEncode(parameters)))
        appendPart(name, value);
}

std::string MultipartFormData::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

std::string MultipartFormData::body() const
{
    std::string out;
    // Each part is a delimiter line, its headers (each ending CRLF), a blank line, the data and a
    // CRLF. For name "a", data "1": "--B\r\nContent-Disposition: form-data;
    // name=\"a\"\r\n\r\n1\r\n".
    for (const auto& part : m_parts) {
        out += "--" + m_boundary + "\r\n";
        out += part.headers;
        out += "\r\n";
        out += part.data;
        out += "\r\n";
    }
    // With no parts the body is only this closing delimiter.
    out += "--" + m_boundary + "--\r\n";
    return out;
}

} // namespace net

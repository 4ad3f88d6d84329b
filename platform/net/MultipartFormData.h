#pragma once

#include <string>
#include <vector>

#include "platform/net/HttpTypes.h"

namespace net {

// The body of a multipart/form-data request, built part by part in order.
//   client->POST("upload.json", {{"courseId", "7"}}, [&](MultipartFormData& form) {
//       form.appendPart("avatar", "me.png", "image/png", bytes);
//   }, completion);
// Names and file names are written into the part headers with quotes, carriage returns and
// line feeds percent-escaped, so no value can add a header or end a part early. The boundary is
// random per body. A plain value built and read on one thread.
class MultipartFormData {
public:
    MultipartFormData();

    // A plain field.
    void appendPart(const std::string& name, const std::string& data);
    // A file's contents.
    void appendPart(const std::string& name, const std::string& fileName, const std::string& mimeType, const std::string& data);
    // The parameters as plain fields, flattened as a form body would be (key[] for arrays).
    void appendParameters(const Json& parameters);

    const std::string& boundary() const { return m_boundary; }
    // "multipart/form-data; boundary=..."
    std::string contentType() const;
    // The encoded body, closing boundary included.
    std::string body() const;

private:
    struct Part {
        std::string headers;
        std::string data;
    };
    std::string m_boundary;
    std::vector<Part> m_parts;
};

} // namespace net

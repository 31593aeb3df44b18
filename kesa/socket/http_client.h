// Single blocking HTTP requests (GET, and PUT of a text body) through libcurl.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/observer.h"

namespace kesa::socket {

/// Sets up libcurl's process-wide state; once, before the first request.
void init_http();
/// Tears it down; once, after the last request.
void cleanup_http();

/// Makes one request per call on the caller's thread; keeps no state
/// between requests, so threads may make requests at the same time.
class http_client {
public:
    /// The HTTP status code (0 when no response arrived) and the body as text.
    class http_response : public status_t {
    public:
        http_response() : status_t(200, std::string()) {}
        /// True for the codes 200 to 399.
        bool ok() const override { return code >= 200 && code <= 399; }
        bool is_ok() const { return ok(); }
        const std::string& text() const { return message; }
    };

    /// Media types of a PUT body.
    enum class content_type { xml };

    static http_response get(const std::string& url);
    /// `body` is narrow text (UTF-8 here), sent as it is.
    static http_response put(const std::string& url, const std::string& body, content_type type);
};

} // namespace kesa::socket

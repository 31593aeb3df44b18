#include "kesa/socket/http_client.h"

#include <algorithm>
#include <cstring>

#include <curl/curl.h>

#include "kesa/log_stream.h"

namespace kesa::socket {

namespace {

const char* const user_agent = "Ostrel Software";
const char* const accept_language = "Accept-Language: en-us,en;q=0.5";

/// The remaining bytes of a PUT body.
struct body_reader {
    const char* data;
    std::size_t remaining;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user)
{
    const std::size_t n = size * count;
    static_cast<http_client::http_response*>(user)->message.append(data, n);
    return n;
}

std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* body = static_cast<body_reader*>(user);
    const std::size_t n = std::min(body->remaining, size * count);
    std::memcpy(buffer, body->data, n);
    body->data += n;
    body->remaining -= n;
    return n;
}

const char* media_type_name(http_client::content_type type)
{
    switch (type) {
    case http_client::content_type::xml: return "application/xml";
    }
    return "application/xml";
}

/// The URL without the password of its user part, for log lines.
std::string url_for_log(const std::string& url)
{
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto end = url.find_first_of("/?#", start);
    const auto at = url.rfind('@', end == std::string::npos ? url.npos : end);
    if (at == std::string::npos || at < start)
        return url;
    const auto colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

void report_error(CURLcode code, const char* context, const std::string& url)
{
    if (code == CURLE_OK || code == CURLE_GOT_NOTHING)
        return;
    log_warning("curl") << context << " " << url_for_log(url) << " failed with error : " << curl_easy_strerror(code);
}

CURLcode set_common_options(CURL* curl)
{
    CURLcode rc;
    if ((rc = curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent)) != CURLE_OK)
        return rc;
    if ((rc = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_body)) != CURLE_OK)
        return rc;
    if ((rc = curl_easy_setopt(curl, CURLOPT_READFUNCTION, &read_body)) != CURLE_OK)
        return rc;
    if ((rc = curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L)) != CURLE_OK)
        return rc;
    if ((rc = curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL))) != CURLE_OK)
        return rc;
    if ((rc = curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L)) != CURLE_OK)
        return rc;
    // An HTTP client speaks HTTP: a URL from a setting must not read or
    // write local files or reach other protocols, also not by a redirect.
    if ((rc = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https")) != CURLE_OK)
        return rc;
    return curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

/// An easy handle with the common options, cleaned up on every way out.
class easy_handle {
public:
    easy_handle() : curl_(curl_easy_init()) {}
    ~easy_handle()
    {
        if (headers_)
            curl_slist_free_all(headers_);
        if (curl_)
            curl_easy_cleanup(curl_);
    }
    easy_handle(const easy_handle&) = delete;
    easy_handle& operator=(const easy_handle&) = delete;

    /// CURLE_OK, or the failure of creating or configuring the handle.
    CURLcode prepare() { return curl_ ? set_common_options(curl_) : CURLE_FAILED_INIT; }
    void add_header(const std::string& line) { headers_ = curl_slist_append(headers_, line.c_str()); }
    CURL* get() const { return curl_; }
    curl_slist* headers() const { return headers_; }

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
};

/// Runs a prepared request and takes the response code.
void perform(easy_handle& handle, http_client::http_response& response, const char* context, const std::string& url)
{
    report_error(curl_easy_perform(handle.get()), context, url);
    long code = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &code);
    response.code = static_cast<int>(code);
}

} // namespace

void init_http()
{
    // The default TLS back end of the platform's libcurl is kept.
    curl_global_init(CURL_GLOBAL_ALL);
}

void cleanup_http()
{
    curl_global_cleanup();
}

http_client::http_response http_client::get(const std::string& url)
{
    http_response response;
    easy_handle handle;
    if (const CURLcode rc = handle.prepare(); rc != CURLE_OK) {
        report_error(rc, "http_client::get", url);
        // No request was made: the response must not read as a success.
        response.code = 0;
        return response;
    }
    handle.add_header(accept_language);
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, handle.headers());
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &response);
    perform(handle, response, "http_client::request_get", url);
    return response;
}

http_client::http_response http_client::put(const std::string& url, const std::string& body, content_type type)
{
    http_response response;
    const std::string content_header = std::string("Content-Type: ") + media_type_name(type) + "; charset=UTF-8";
    easy_handle handle;
    if (const CURLcode rc = handle.prepare(); rc != CURLE_OK) {
        report_error(rc, "http_client::put", url);
        response.code = 0;
        return response;
    }
    body_reader reader {body.data(), body.size()};
    handle.add_header(accept_language);
    handle.add_header(content_header);
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, handle.headers());
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    // Uploading over HTTP is a PUT.
    curl_easy_setopt(handle.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_READDATA, &reader);
    curl_easy_setopt(handle.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &response);
    perform(handle, response, "http_client::request_put", url);
    return response;
}

} // namespace kesa::socket

#pragma once
// Web requests on one worker thread (libcurl). Results are queued and handed to their callbacks only
// from Pump() on the main thread, so the game never sees another thread.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

struct WebResult {
  bool ok = false;      // transfer complete and, for HTTP, a 2xx status
  long status = 0;      // HTTP status; 0 when none (no answer, or a non-HTTP URL)
  std::string body;     // the answer's body (empty for GetToFile)
  long long bytes = 0;  // body bytes received (also for GetToFile)
  std::string error;    // why it failed; empty when ok
};

// Shared with whoever waits (a routine polls `done`); written only by Pump(), on the main thread.
struct WebRequestState {
  bool done = false;
  WebResult result;
};

using WebHeaders = std::vector<std::pair<std::string, std::string>>;  // name, value

// Per-request limits; 0 keeps the client's own.
struct WebLimits {
  long long maxBytes = 0;
  long timeoutSec = 0;
};
using WebCallback = std::function<void(const WebResult&)>;

class WebClient {
public:
  struct Options {
    long connectTimeoutSec = 10;
    long timeoutSec = 60;                     // whole transfer
    long long maxBytes = 64LL * 1024 * 1024;  // larger answers fail
    bool allowFileUrls = false;               // file:// addresses (local tests); never via a redirect
    bool followRedirects = true;              // off for requests whose headers carry a secret
  };

  WebClient();
  explicit WebClient(Options options);
  // Stops the worker; a transfer in flight is aborted, undelivered results are dropped.
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Header names or values with line breaks are refused (the request fails without being sent).
  std::shared_ptr<WebRequestState> Get(const std::string& url, const WebHeaders& headers = {},
                                       WebCallback callback = {}, WebLimits limits = {});
  // Any method ("POST", "PUT", "DELETE", ...) with a body (sent when not empty). An answer with an error
  // status still carries its body and status, for APIs that explain their refusals.
  std::shared_ptr<WebRequestState> Send(const std::string& method, const std::string& url, const WebHeaders& headers,
                                        const std::string& body, WebCallback callback = {});
  // Saves the body to `path` (parent folders are created). The file appears only complete: the
  // transfer goes to a temporary file beside it, renamed on success and removed on failure.
  std::shared_ptr<WebRequestState> GetToFile(const std::string& url, const std::string& path, WebCallback callback = {},
                                             WebLimits limits = {});

  // Main thread: delivers every finished result (state first, then callback). Returns how many.
  int Pump();
  // Requests not yet delivered by Pump().
  size_t Pending() const;

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// Percent-encodes one path or query segment: every byte but letters, digits and -._~.
std::string UrlEscape(const std::string& text);

}  // namespace eng

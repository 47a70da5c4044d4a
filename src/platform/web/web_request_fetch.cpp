// Web requests in the browser: the page's own fetch (emscripten's Fetch API over XMLHttpRequest), with no
// thread. Answers arrive between frames; as on the desktop they are handed to their callbacks only from
// Pump(), so the game sees the same order of events.
#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "engine/core/log.h"
#include "engine/net/web_request.h"

extern "C" char* kes_url_escape(const char* text);  // kestrova_web.js

namespace eng {
namespace fs = std::filesystem;

namespace {
// Cuts the address at its query or fragment, which can carry private values: a path followed by
// ?key=1 is logged as the path alone. With neither mark the search gives npos and the whole
// address stays.
std::string ForLog(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// One request from Add to Pump. Ownership moves with it: Add releases it to the fetch as userData,
// OnDone takes it back, and the finished queue holds it until Pump has called its callback.
struct Job {
  std::string method = "GET";
  std::string body;
  std::string url;
  WebHeaders headers;
  std::string path;
  WebCallback callback;
  WebLimits limits;
  long long maxBytes = 0;
  std::shared_ptr<WebRequestState> state;
  WebResult result;
  std::vector<std::string> headerText;  // kept alive while the request is in flight
  // Points into headerText, so it is filled only after that list has stopped growing.
  std::vector<const char*> headerPtrs;
  WebClient::Options options;
  void* owner = nullptr;  // the client's Impl; null once the client is gone
};

// Writes the body beside `path` and renames it there once complete and flushed.
bool SaveFile(const std::string& path, const char* data, size_t size, std::string& error) {
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  // A bare file name has an empty parent and needs no directory.
  if (!parent.empty()) fs::create_directories(parent, ec);
  // The random suffix keeps two downloads to one path from sharing a temporary file, and staying
  // in the same directory lets the rename replace the destination in one step.
  std::string temp = path + ".part-" + std::to_string(std::random_device{}());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  // fclose stands first so that the file is closed even after a failed write; its own failure
  // counts too.
  ok = std::fclose(f) == 0 && ok;
  if (ok) fs::rename(temp, path, ec);
  if (!ok || ec) {
    // A failure removes only the temporary file, so an earlier file at `path` stays as it was.
    fs::remove(temp, ec);
    error = "cannot write " + path;
    return false;
  }
  return true;
}
}  // namespace

struct WebClient::Impl {
  Options options;
  std::deque<std::unique_ptr<Job>> finished;
  std::vector<Job*> flying;  // in flight; told when the client goes
  // Jobs in flight belong to their fetches, not to the client. Clearing the owner tells OnDone
  // that there is no queue left to deliver to.
  ~Impl() {
    for (Job* j : flying) j->owner = nullptr;
  }

  // Serves both success and error, so the outcome is judged from the size and status alone.
  static void OnDone(emscripten_fetch_t* f) {
    // Takes back what Add released; on the early return below this frees the job.
    std::unique_ptr<Job> job(static_cast<Job*>(f->userData));
    auto* impl = static_cast<Impl*>(job->owner);
    WebResult& r = job->result;
    r.status = f->status;
    r.bytes = static_cast<long long>(f->numBytes);
    // Tested before the body is copied, so an oversized answer is not kept. Exactly maxBytes still
    // passes.
    if (f->numBytes > static_cast<uint64_t>(job->maxBytes)) {
      r.error = "answer larger than " + std::to_string(job->maxBytes) + " bytes";
    } else if (f->status == 0) {
      r.error = "no answer (network, address or the browser's cross-origin rule)";
    } else {
      // Copied for error statuses as well, so a caller can read what the server said with a 404.
      if (f->data && f->numBytes) r.body.assign(f->data, static_cast<size_t>(f->numBytes));
      if (f->status < 200 || f->status > 299) r.error = "HTTP " + std::to_string(f->status);
      else r.ok = true;
    }
    // Frees the fetch and its data, so everything needed from `f` has to be copied out before
    // this.
    emscripten_fetch_close(f);
    if (r.ok && !job->path.empty()) {
      // The bytes are now on disk, so the body is emptied while r.bytes still tells the size. This
      // comes before the owner check: a download whose client is gone is still saved.
      r.ok = SaveFile(job->path, r.body.data(), r.body.size(), r.error);
      r.body.clear();
    }
    if (!r.ok) Log("[net] " + ForLog(job->url) + " failed: " + r.error);
    if (!impl) return;  // the client went away while this was in flight
    std::erase(impl->flying, job.get());
    impl->finished.push_back(std::move(job));
  }

  // Starts the request or refuses it. A refusal also goes through the finished queue, so its
  // callback runs from Pump like any other and never inside the call that made the request.
  std::shared_ptr<WebRequestState> Add(std::unique_ptr<Job> job) {
    auto state = std::make_shared<WebRequestState>();
    job->state = state;
    // A line break would end the current header line and begin another one in the request.
    bool refused = HasLineBreak(job->url);
    for (auto& [name, value] : job->headers) refused |= HasLineBreak(name) || HasLineBreak(value);
    if (refused) {
      job->result.error = "request refused: line break in an address or header";
      LogError("[net] " + ForLog(job->url) + ": " + job->result.error);
      finished.push_back(std::move(job));
      return state;
    }
    bool web = job->url.rfind("http://", 0) == 0 || job->url.rfind("https://", 0) == 0;
    if (!web) {
      // The page can reach only what a web server serves: file:// and others are not open to it.
      job->result.error = "the browser build fetches only http and https addresses";
      Log("[net] " + ForLog(job->url) + " failed: " + job->result.error);
      finished.push_back(std::move(job));
      return state;
    }
    // A positive limit on the request wins; 0 or less falls back to the client's option. The size
    // limit below follows the same rule.
    const long timeoutSec = job->limits.timeoutSec > 0 ? job->limits.timeoutSec : options.timeoutSec;
    job->maxBytes = job->limits.maxBytes > 0 ? job->limits.maxBytes : options.maxBytes;
    job->owner = this;
    for (auto& [name, value] : job->headers) {
      job->headerText.push_back(name);
      job->headerText.push_back(value);
    }
    // A separate pass, because growing headerText can move its strings and leave earlier c_str
    // pointers dangling.
    for (auto& s : job->headerText) job->headerPtrs.push_back(s.c_str());
    // The fetch reads name, value, name, value until this null.
    job->headerPtrs.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", job->method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(timeoutSec) * 1000;
    attr.requestHeaders = job->headerPtrs.data();
    if (!job->body.empty()) {
      // The fetch gets a pointer into the job, which stays alive until OnDone.
      attr.requestData = job->body.data();
      attr.requestDataSize = job->body.size();
    }
    attr.onsuccess = OnDone;
    attr.onerror = OnDone;
    // After release() `job` is null, so the address is copied out first.
    std::string url = job->url;
    flying.push_back(job.get());
    attr.userData = job.release();
    emscripten_fetch(&attr, url.c_str());
    return state;
  }
};

WebClient::WebClient() : WebClient(Options{}) {}
WebClient::WebClient(Options options) : _impl(std::make_unique<Impl>()) { _impl->options = options; }

// Requests in flight finish on their own and are then dropped: closing a fetch from outside its callbacks could
// free it under a callback that is already queued.
WebClient::~WebClient() = default;

std::shared_ptr<WebRequestState> WebClient::Get(const std::string& url, const WebHeaders& headers, WebCallback callback,
                                                WebLimits limits) {
  auto job = std::make_unique<Job>();
  job->url = url;
  job->headers = headers;
  job->callback = std::move(callback);
  job->limits = limits;
  return _impl->Add(std::move(job));
}

std::shared_ptr<WebRequestState> WebClient::Send(const std::string& method, const std::string& url,
                                                 const WebHeaders& headers, const std::string& body,
                                                 WebCallback callback) {
  auto job = std::make_unique<Job>();
  job->method = method;
  job->url = url;
  job->headers = headers;
  job->body = body;
  job->callback = std::move(callback);
  return _impl->Add(std::move(job));
}

std::shared_ptr<WebRequestState> WebClient::GetToFile(const std::string& url, const std::string& path,
                                                      WebCallback callback, WebLimits limits) {
  auto job = std::make_unique<Job>();
  job->url = url;
  job->path = path;
  job->callback = std::move(callback);
  job->limits = limits;
  // OnDone takes an empty path to mean that the body stays in memory, so a missing destination has
  // to be caught here.
  if (path.empty()) {
    auto state = std::make_shared<WebRequestState>();
    job->result.error = "no destination file";
    job->state = state;
    _impl->finished.push_back(std::move(job));
    return state;
  }
  return _impl->Add(std::move(job));
}

// Delivers the finished requests and returns how many. The queue is swapped out first, so a
// callback may start new requests: one refused at once lands in the fresh queue and waits for the
// next Pump.
int WebClient::Pump() {
  std::deque<std::unique_ptr<Job>> done;
  done.swap(_impl->finished);
  for (auto& job : done) {
    // The shared state is filled before the callback, so code polling it and the callback see the
    // same result.
    job->state->result = job->result;
    job->state->done = true;
    if (job->callback) job->callback(job->state->result);
  }
  return static_cast<int>(done.size());
}

// Answers waiting for Pump still count as pending.
size_t WebClient::Pending() const { return _impl->flying.size() + _impl->finished.size(); }

std::string UrlEscape(const std::string& text) {
  // The script returns allocated text, which is copied and then freed here; null gives an empty
  // string.
  char* e = kes_url_escape(text.c_str());
  std::string out = e ? e : "";
  std::free(e);
  return out;
}

}  // namespace eng
#endif

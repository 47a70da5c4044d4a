/*
 * Runs web transfers one at a time on a worker thread and hands the results back on the thread
 * that calls Pump. A request becomes a Job that Add puts in a queue; Run takes it out, Transfer
 * performs it with libcurl, and the job then waits in a second queue until Pump fills its shared
 * state and calls its callback. One mutex guards both queues and the pending count, and it is not
 * held during a transfer or a callback. Requests refused before sending take the same way out, so
 * their callers also hear of it through Pump.
 */
#include "engine/net/web_request.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "engine/core/log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {
// libcurl (and the libraries it brings) is opened with the first request, not at start-up: a game that asks
// nothing of the network never loads it. Each function is looked up once into a pointer of the same name.
// The list keeps its own layout.
// clang-format off
#define KES_CURL_FUNCTIONS(X)                                                                                       \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)            \
  X(curl_easy_perform) X(curl_easy_strerror) X(curl_easy_escape) X(curl_free) X(curl_slist_append)                \
  X(curl_slist_free_all)
// clang-format on
#define KES_CURL_POINTER(fn) decltype(&::fn) fn = nullptr;
// These pointers hide the global curl declarations for the code below, so plain-looking curl calls
// go through them. They are null until LoadCurl has succeeded, so call it first.
KES_CURL_FUNCTIONS(KES_CURL_POINTER)
#undef KES_CURL_POINTER

// Opens libcurl and starts it once; false with the reason when it is not there.
bool LoadCurl(std::string* why) {
  // The worker and a caller of UrlEscape may arrive together; the later one waits for the first to
  // finish. A failure is kept for the life of the process and not retried.
  static std::once_flag once;
  static std::string failed;
  std::call_once(once, [] {
    // The handle is never closed, since the looked-up pointers must stay valid. RTLD_NOW makes
    // unresolved symbols fail here instead of in the middle of a transfer.
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      failed = std::string("the web library cannot be loaded (") + (e ? e : "libcurl.so.4") + ")";
      return;
    }
#define KES_CURL_LOOKUP(fn)                             \
  fn = reinterpret_cast<decltype(fn)>(dlsym(lib, #fn)); \
  if (!fn && failed.empty()) failed = "the web library has no " #fn;
    // Only the first missing function is named, and curl is not initialised unless all of them
    // were found.
    KES_CURL_FUNCTIONS(KES_CURL_LOOKUP)
#undef KES_CURL_LOOKUP
    if (failed.empty() && curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) failed = "the web library cannot start";
  });
  if (!failed.empty() && why) *why = failed;
  return failed.empty();
}

// Addresses can carry tokens in their query; the log gets the part before it.
std::string ForLog(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// A line break inside a header would end it and let the rest pass as a further header.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A job has one owner at a time: the queue, the worker, the finished list, then Pump. Its fields
// therefore need no lock of their own; only the handover does.
struct Job {
  std::string method = "GET";
  std::string body;
  std::string url;
  WebHeaders headers;
  std::string path;  // empty: keep the body in memory
  WebCallback callback;
  WebLimits limits;
  std::shared_ptr<WebRequestState> state;
  WebResult result;
};

struct Sink {
  std::string* body = nullptr;
  std::FILE* file = nullptr;
  long long written = 0;
  long long maxBytes = 0;
  bool writeFailed = false;
  bool tooLarge = false;
};

// Curl's write callback: any return value other than the number of bytes offered aborts the
// transfer. The flags in the sink let Transfer tell the cause afterwards.
size_t OnData(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t bytes = size * n;
  // Checked as data arrives: a server that announces no size could otherwise fill memory or disk.
  if (sink->written + static_cast<long long>(bytes) > sink->maxBytes) {
    // The chunk that would cross the limit is dropped whole. With a limit of 100 and 90 written,
    // 10 more bytes are accepted, while 11 stop the transfer with written still at 90.
    sink->tooLarge = true;
    return 0;
  }
  if (sink->file) {
    if (std::fwrite(data, 1, bytes, sink->file) != bytes) {
      sink->writeFailed = true;
      return 0;  // makes curl stop with a write error
    }
  } else {
    sink->body->append(data, bytes);
  }
  sink->written += static_cast<long long>(bytes);
  return bytes;
}

// The temporary name stays in the destination's folder, so the final rename does not cross file
// systems. Process id, random number and counter keep parallel downloads to the same path apart.
std::string TempName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  return path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(rd()) + "-" + std::to_string(counter++);
}
}  // namespace

struct WebClient::Impl {
  Options options;
  std::thread worker;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::unique_ptr<Job>> queue;
  std::deque<std::unique_ptr<Job>> finished;
  // Atomic because OnProgress reads it during a transfer, without the mutex.
  std::atomic<bool> stopping{false};
  size_t pending = 0;  // queued + running + finished, under `mutex`

  // A non-zero return makes curl abort, so the destructor need not wait for a running transfer to
  // reach its timeout.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Impl*>(user)->stopping.load() ? 1 : 0;
  }

  void Run() {
    for (;;) {
      std::unique_ptr<Job> job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        // Checked before the queue is touched, so jobs still waiting at shutdown are dropped, not
        // sent.
        if (stopping) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      // Runs unlocked; otherwise Add, Pump and Pending would block for the length of the transfer.
      Transfer(*job);
      std::lock_guard lock(mutex);
      finished.push_back(std::move(job));
    }
  }

  // Fills job.result and leaves ok false on every early return, with the reason in error. Run
  // passes the job on in either case, so a failure is delivered like a success.
  void Transfer(Job& job) {
    WebResult& r = job.result;
    if (!LoadCurl(&r.error)) return;
    CURL* curl = curl_easy_init();
    if (!curl) {
      r.error = "cannot start a transfer";
      return;
    }
    Sink sink;
    sink.body = &r.body;
    const long long maxBytes = job.limits.maxBytes > 0 ? job.limits.maxBytes : options.maxBytes;
    const long timeoutSec = job.limits.timeoutSec > 0 ? job.limits.timeoutSec : options.timeoutSec;
    sink.maxBytes = maxBytes;
    std::string temp;
    if (!job.path.empty()) {
      std::error_code ec;
      fs::path parent = fs::path(job.path).parent_path();
      // An error here is not examined: if the folder is still missing, the fopen below fails and
      // reports it.
      if (!parent.empty()) fs::create_directories(parent, ec);
      temp = TempName(job.path);
      sink.file = std::fopen(temp.c_str(), "wb");
      if (!sink.file) {
        r.error = "cannot write " + job.path;
        curl_easy_cleanup(curl);
        return;
      }
    }
    curl_slist* headers = nullptr;
    // Curl copies each string, so the temporary may go, but the list itself must live until the
    // transfer is over.
    for (auto& [name, value] : job.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // file: only where asked for (tests); a server must never redirect to it.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.allowFileUrls ? "http,https,file" : "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Connecting may not outlast the whole transfer: a 5 second request limit also cuts a 10
    // second connect limit to 5.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(options.connectTimeoutSec, timeoutSec));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSec);
    // Refuses an answer by its announced size before the body is read; OnData covers those that
    // announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    // Keeps curl from using signals for its timeouts, which does not suit a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Progress reporting is off by default, and OnProgress would not be called without this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    if (job.method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, job.method.c_str());
    if (!job.body.empty() || job.method == "POST" || job.method == "PUT") {
      // The explicit size lets bodies with zero bytes through whole. Curl does not copy the body,
      // so job.body must stay unchanged until the transfer returns.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.c_str());
    }

    CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    if (rc != CURLE_OK) {
      r.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    } else if (r.status != 0 && (r.status < 200 || r.status > 299)) {
      // The body is kept for the callback. With redirects switched off, a 302 ends here as "HTTP
      // 302".
      r.error = "HTTP " + std::to_string(r.status);
    } else {
      r.ok = true;
    }
    r.bytes = sink.written;
    // These two replace curl's generic write error with the real cause; ok is already false,
    // because OnData made the transfer fail.
    if (sink.writeFailed) r.error = "cannot write " + job.path;
    if (sink.tooLarge) r.error = "answer larger than " + std::to_string(maxBytes) + " bytes";
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (sink.file) {
      // Only a complete, flushed file takes the final name.
      bool closed = std::fflush(sink.file) == 0 && fsync(fileno(sink.file)) == 0;
      // fclose stands first so that it runs even when the flush failed. A full disk may show up
      // only at this point, so the result counts towards success.
      closed = (std::fclose(sink.file) == 0) && closed;
      std::error_code ec;
      if (r.ok && !closed) {
        r.ok = false;
        r.error = "cannot write " + job.path;
      }
      if (r.ok) {
        fs::rename(temp, job.path, ec);
        if (ec) {
          r.ok = false;
          r.error = "cannot write " + job.path + ": " + ec.message();
        }
      }
      // Also reached when the rename failed, so no partial file is left behind under the temporary
      // name.
      if (!r.ok) fs::remove(temp, ec);
      r.body.clear();
    }
    if (!r.ok) Log("[net] " + ForLog(job.url) + " failed: " + r.error);
  }

  // Counts the job as pending, then either queues it or, if refused, puts it straight among the
  // finished ones. The callback thus never runs inside the caller's own request call.
  std::shared_ptr<WebRequestState> Add(std::unique_ptr<Job> job) {
    auto state = std::make_shared<WebRequestState>();
    job->state = state;
    std::lock_guard lock(mutex);
    ++pending;
    bool refused = false;
    for (auto& [name, value] : job->headers) refused |= HasLineBreak(name) || HasLineBreak(value);
    if (refused || HasLineBreak(job->url)) {
      job->result.error = "request refused: line break in an address or header";
      LogError("[net] " + ForLog(job->url) + ": " + job->result.error);
      finished.push_back(std::move(job));
      return state;
    }
    queue.push_back(std::move(job));
    wake.notify_one();
    return state;
  }
};

WebClient::WebClient() : WebClient(Options{}) {}

WebClient::WebClient(Options options) : _impl(std::make_unique<Impl>()) {
  // Set before the thread starts, because the worker reads the options without a lock.
  _impl->options = options;
  _impl->worker = std::thread([impl = _impl.get()] { impl->Run(); });
}

WebClient::~WebClient() {
  {
    std::lock_guard lock(_impl->mutex);
    // Set under the mutex although it is atomic: otherwise the worker could test it, miss the
    // notification and sleep on, and join would never return.
    _impl->stopping = true;
  }
  _impl->wake.notify_all();
  _impl->worker.join();
}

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
  if (path.empty()) {
    // Without a destination the body would silently land in memory; that is not what was asked.
    auto state = std::make_shared<WebRequestState>();
    job->result.error = "no destination file";
    job->state = state;
    std::lock_guard lock(_impl->mutex);
    // This path bypasses Add, so it must raise the count that Pump will lower.
    ++_impl->pending;
    _impl->finished.push_back(std::move(job));
    return state;
  }
  return _impl->Add(std::move(job));
}

int WebClient::Pump() {
  std::deque<std::unique_ptr<Job>> done;
  {
    std::lock_guard lock(_impl->mutex);
    done.swap(_impl->finished);
    // Lowered before the callbacks run: with 3 jobs waiting and 2 finished, a callback sees
    // Pending() as 3, plus whatever it has started itself.
    _impl->pending -= done.size();
  }
  // Callbacks run outside the lock so they may start new requests.
  for (auto& job : done) {
    // The result goes in before done is set, and the callback gets the state's copy, so both views
    // agree.
    job->state->result = job->result;
    job->state->done = true;
    if (job->callback) job->callback(job->state->result);
  }
  return static_cast<int>(done.size());
}

size_t WebClient::Pending() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->pending;
}

// May load the library on the calling thread. An empty return for non-empty text means that the
// library or the escaping failed.
std::string UrlEscape(const std::string& text) {
  if (!LoadCurl(nullptr)) return "";
  char* e = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  if (!e) return "";
  std::string out = e;
  // The buffer was allocated by curl and has to be released by curl, after the copy above.
  curl_free(e);
  return out;
}

}  // namespace eng

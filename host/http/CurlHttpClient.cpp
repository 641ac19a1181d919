#include "host/http/CurlHttpClient.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tvar::host {
namespace {

// libcurl reads this many bytes per receive call; larger than its default, it saves wake-ups on
// multi-megabyte packages.
constexpr long kReceiveBufferBytes = 128L * 1024;
// The background thread sleeps at most this long when nothing happens; wake-ups end it early.
constexpr int kIdlePollMs = 1000;
// Without an announced length the buffer grows by half its size, by at least the first and at
// most the second of these, so that a large body is not copied over and over and a small cap
// is never overshot by a doubling.
constexpr std::size_t kMinGrowBytes = std::size_t{256} * 1024;
constexpr std::size_t kMaxGrowBytes = std::size_t{16} * 1024 * 1024;

void GlobalInit() {
  // Thread-safe once; never undone, since other libraries in the process may use libcurl too.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)rc;  // a failure shows as curl_easy_init() failing, which every transfer reports
}

std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// State of one transfer. The fields above the line are set by the starting thread before the
// transfer is handed over; the ones after it are the background thread's alone; the shared
// ones are atomics or sit behind resultMutex.
struct Transfer {
  enum class Kind { kGet, kPost };
  Kind kind = Kind::kGet;
  std::string url;
  std::string postBody;
  std::string contentType;
  std::uint64_t maxBodyBytes = 0;
  std::uint64_t minAverageBytesPerSecond = 0;
  std::chrono::milliseconds averageRateGrace{0};

  // --- background thread only ---
  std::chrono::steady_clock::time_point started;
  std::uint64_t answerBytes = 0;  // POST: bytes of the answer drained
  bool tooSlow = false;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::vector<std::uint8_t> buffer;
  bool reserved = false;
  bool capExceeded = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // --- shared ---
  std::atomic<float> progress{0.0f};
  std::atomic<bool> done{false};
  std::atomic<bool> abandoned{false};
  mutable std::mutex resultMutex;
  bool networkError = false;
  std::string errorText;
  long status = 0;
  std::vector<std::uint8_t> body;

  // Called once, by whoever ends the transfer; done is raised last.
  void Publish(bool isNetworkError, std::string text, long httpStatus,
               std::vector<std::uint8_t> data) {
    {
      std::lock_guard lock(resultMutex);
      networkError = isNetworkError;
      errorText = std::move(text);
      status = httpStatus;
      body = std::move(data);
    }
    if (!isNetworkError) progress.store(1.0f, std::memory_order_relaxed);
    done.store(true, std::memory_order_release);
  }

  void ReleaseCurl() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    if (headers) curl_slist_free_all(headers);
    headers = nullptr;
    buffer = {};
  }
};

// Shared by the client and every request it handed out, so that a request may outlive the
// client. multi is null once the client is gone; wake-ups check it under the mutex.
struct Core {
  std::mutex mutex;
  CURLM* multi = nullptr;
  bool stopping = false;
  std::vector<std::shared_ptr<Transfer>> incoming;
  std::atomic<bool> abandonPending{false};
  std::atomic<std::size_t> active{0};
  // POSTs submitted and not yet ended, behind mutex; postsEnded is told when one ends.
  std::size_t posts = 0;
  std::condition_variable postsEnded;

  void WakeLocked() {
    if (multi) curl_multi_wakeup(multi);
  }
};

class CurlRequest final : public IHttpRequest {
 public:
  CurlRequest(std::shared_ptr<Core> core, std::shared_ptr<Transfer> transfer)
      : core_(std::move(core)), transfer_(std::move(transfer)) {}

  ~CurlRequest() override {
    if (transfer_->done.load(std::memory_order_acquire)) return;
    transfer_->abandoned.store(true);
    core_->abandonPending.store(true);
    std::lock_guard lock(core_->mutex);
    core_->WakeLocked();
  }
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  float Progress() const override { return transfer_->progress.load(std::memory_order_relaxed); }
  bool IsDone() const override { return transfer_->done.load(std::memory_order_acquire); }
  bool IsNetworkError() const override {
    if (!IsDone()) return false;
    std::lock_guard lock(transfer_->resultMutex);
    return transfer_->networkError;
  }
  std::string ErrorText() const override {
    if (!IsDone()) return {};
    std::lock_guard lock(transfer_->resultMutex);
    return transfer_->errorText;
  }
  long Status() const override {
    if (!IsDone()) return 0;
    std::lock_guard lock(transfer_->resultMutex);
    return transfer_->status;
  }
  std::vector<std::uint8_t> TakeBody() override {
    if (!IsDone()) return {};
    std::lock_guard lock(transfer_->resultMutex);
    return std::move(transfer_->body);
  }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<Transfer> transfer_;
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (t->kind == Transfer::Kind::kPost) {
    // Nobody reads the answer; an endless one is cut off at the cap.
    t->answerBytes += bytes;
    return t->answerBytes > t->maxBodyBytes ? 0 : bytes;
  }
  if (t->abandoned.load(std::memory_order_relaxed)) return 0;
  if (bytes > t->maxBodyBytes - std::min<std::uint64_t>(t->buffer.size(), t->maxBodyBytes)) {
    t->capExceeded = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  const std::size_t cap = static_cast<std::size_t>(t->maxBodyBytes);
  if (!t->reserved) {
    t->reserved = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0 && static_cast<std::uint64_t>(length) <= t->maxBodyBytes) {
      t->buffer.reserve(static_cast<std::size_t>(length));
    }
  }
  const std::size_t needed = t->buffer.size() + bytes;  // within the cap, checked above
  if (needed > t->buffer.capacity()) {
    const std::size_t step = std::clamp(t->buffer.capacity() / 2, kMinGrowBytes, kMaxGrowBytes);
    t->buffer.reserve(std::min(cap, std::max(needed, t->buffer.capacity() + step)));
  }
  t->buffer.insert(t->buffer.end(), data, data + bytes);
  return bytes;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
               curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->abandoned.load(std::memory_order_relaxed)) return 1;  // aborts the transfer
  // libcurl calls this about once a second even while nothing arrives.
  if (t->minAverageBytesPerSecond > 0) {
    const auto elapsed = std::chrono::steady_clock::now() - t->started;
    if (elapsed >= t->averageRateGrace) {
      const double seconds = std::chrono::duration<double>(elapsed).count();
      if (static_cast<double>(downloaded) < seconds * double(t->minAverageBytesPerSecond)) {
        t->tooSlow = true;
        return 1;
      }
    }
  }
  if (downloadTotal <= 0) return 0;
  // The body of a redirect answer is not the body asked for: its size says nothing.
  long code = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 300 && code < 400) return 0;
  float fraction =
      static_cast<float>(static_cast<double>(downloaded) / static_cast<double>(downloadTotal));
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  if (fraction > t->progress.load(std::memory_order_relaxed)) {
    t->progress.store(fraction, std::memory_order_relaxed);
  }
  return 0;
}

// The address as a log line may show it: without a user name or password.
std::string AddressForLog(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return "?";
  std::string out;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    curl_url_set(parsed, CURLUPART_USER, nullptr, 0);
    curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text) out = text;
    curl_free(text);
  }
  curl_url_cleanup(parsed);
  if (out.empty()) {
    // Not an address libcurl can parse: shown as given, unless it could hold credentials.
    out = url.find('@') == std::string::npos ? url : "(an address that does not parse)";
  }
  return out;
}

std::string BodyCapText(std::uint64_t cap) {
  return "body exceeds " + std::to_string(cap) + " bytes";
}

// A file:// address must name a regular file: libcurl would block the background thread on a
// FIFO or read a device without end. Returns the refusal, or empty when the address may go.
std::string CheckFileUrl(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return {};
  std::string refusal;
  char* scheme = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme &&
      std::string(scheme) == "file") {
    char* path = nullptr;
    if (curl_url_get(parsed, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK && path) {
      struct stat st {};
      if (::stat(path, &st) != 0) {
        refusal = std::string("Couldn't open file ") + path;
      } else if (!S_ISREG(st.st_mode)) {
        refusal = std::string("not a regular file: ") + path;
      }
      curl_free(path);
    }
  }
  curl_free(scheme);
  curl_url_cleanup(parsed);
  return refusal;
}

}  // namespace

struct CurlHttpClient::Impl {
  CurlHttpOptions options;
  std::shared_ptr<Core> core = std::make_shared<Core>();
  std::thread worker;

  // --- background thread only ---
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> running;

  void Finish(Transfer& t, bool networkError, std::string text, long status,
              std::vector<std::uint8_t> body) {
    if (networkError)
      text = OneLine(std::move(text)) + " (" + (t.kind == Transfer::Kind::kGet ? "GET " : "POST ") +
             AddressForLog(t.url) + ")";
    t.Publish(networkError, OneLine(std::move(text)), status, std::move(body));
    core->active.fetch_sub(1);
    if (t.kind == Transfer::Kind::kPost) {
      {
        std::lock_guard lock(core->mutex);
        --core->posts;
      }
      core->postsEnded.notify_all();
    }
  }

  // Removes a running transfer from the multi handle and frees its libcurl side.
  void Detach(Transfer& t) {
    if (t.easy) curl_multi_remove_handle(core->multi, t.easy);
    t.ReleaseCurl();
  }

  // Sets up and hands one new transfer to libcurl, or ends it at once.
  void Begin(const std::shared_ptr<Transfer>& tp) {
    Transfer& t = *tp;
    if (t.kind == Transfer::Kind::kGet) {
      std::string refusal = CheckFileUrl(t.url);
      if (!refusal.empty()) {
        Finish(t, true, refusal, 0, {});
        return;
      }
    }
    t.easy = curl_easy_init();
    if (!t.easy) {
      Finish(t, true, "cannot create a transfer", 0, {});
      return;
    }
    CURL* e = t.easy;
    const bool isGet = t.kind == Transfer::Kind::kGet;
    // The protocol limits and the size cap are part of the contract: if this libcurl cannot
    // set them, the transfer does not run.
    bool ok = curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR,
                               isGet ? "http,https,file" : "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(options.maxBodyBytes)) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()) == CURLE_OK;
    if (!ok) {
      std::string text = t.errorBuffer[0] ? t.errorBuffer : "transfer refused: " + t.url;
      t.ReleaseCurl();
      Finish(t, true, text, 0, {});
      return;
    }
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.lowSpeedTime.count()));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    t.started = std::chrono::steady_clock::now();
    const auto deadline = isGet ? options.totalDeadline : options.postDeadline;
    if (deadline.count() > 0)
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    if (isGet) {
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, options.maxRedirects);
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    } else {
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postBody.data());  // t outlives the handle
      t.headers = curl_slist_append(t.headers, ("Content-Type: " + t.contentType).c_str());
      t.headers = curl_slist_append(t.headers, "Expect:");  // no 100-continue round trip
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    }
    if (curl_multi_add_handle(core->multi, e) != CURLM_OK) {
      t.ReleaseCurl();
      Finish(t, true, "cannot start a transfer", 0, {});
      return;
    }
    running.emplace(&t, tp);
  }

  void Complete(CURL* easy, CURLcode rc) {
    char* priv = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
    auto it = running.find(reinterpret_cast<Transfer*>(priv));
    if (it == running.end()) return;
    std::shared_ptr<Transfer> tp = std::move(it->second);
    running.erase(it);
    Transfer& t = *tp;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string text;
    if (rc != CURLE_OK) {
      if (t.capExceeded || rc == CURLE_FILESIZE_EXCEEDED)
        text = BodyCapText(options.maxBodyBytes);
      else if (t.tooSlow)
        text = "slower than " + std::to_string(t.minAverageBytesPerSecond) +
               " bytes per second on average";
      else
        text = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(rc);
    }
    std::vector<std::uint8_t> body =
        rc == CURLE_OK ? std::move(t.buffer) : std::vector<std::uint8_t>{};
    Detach(t);
    if (rc != CURLE_OK) {
      Finish(t, true, std::move(text), 0, {});
    } else {
      Finish(t, false, {}, status == 0 ? 200 : status, std::move(body));  // file:// has no status
    }
  }

  void DropAbandoned() {
    for (auto it = running.begin(); it != running.end();) {
      Transfer& t = *it->second;
      if (t.abandoned.load()) {
        Detach(t);
        Finish(t, true, "abandoned", 0, {});
        it = running.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Run() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(core->mutex);
        if (core->stopping) break;
        fresh.swap(core->incoming);
      }
      for (auto& t : fresh) {
        if (t->abandoned.load()) {
          Finish(*t, true, "abandoned", 0, {});
        } else {
          Begin(t);
        }
      }
      if (core->abandonPending.exchange(false)) DropAbandoned();

      int stillRunning = 0;
      curl_multi_perform(core->multi, &stillRunning);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(core->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode rc = msg->data.result;
        Complete(easy, rc);  // invalidates msg
      }
      curl_multi_poll(core->multi, nullptr, 0, kIdlePollMs, nullptr);
    }

    // Shutting down: end whatever is still running or waiting.
    for (auto& [raw, tp] : running) {
      Detach(*tp);
      Finish(*tp, true, "client shut down", 0, {});
    }
    running.clear();
    std::vector<std::shared_ptr<Transfer>> fresh;
    {
      std::lock_guard lock(core->mutex);
      fresh.swap(core->incoming);
    }
    for (auto& t : fresh)
      Finish(*t, true, "client shut down", 0, {});
  }

  // Queues a transfer for the background thread, or ends it when there is none.
  void Submit(const std::shared_ptr<Transfer>& t) {
    core->active.fetch_add(1);
    {
      std::lock_guard lock(core->mutex);
      if (t->kind == Transfer::Kind::kPost) ++core->posts;
      if (core->multi && !core->stopping) {
        core->incoming.push_back(t);
        core->WakeLocked();
        return;
      }
    }
    Finish(*t, true, "HTTP client unavailable", 0, {});
  }
};

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  GlobalInit();
  impl_->core->multi = curl_multi_init();
  if (impl_->core->multi) impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

CurlHttpClient::~CurlHttpClient() {
  Core& core = *impl_->core;
  {
    std::lock_guard lock(core.mutex);
    core.stopping = true;
    core.WakeLocked();
  }
  if (impl_->worker.joinable()) impl_->worker.join();
  CURLM* multi = nullptr;
  {
    std::lock_guard lock(core.mutex);
    multi = std::exchange(core.multi, nullptr);
  }
  if (multi) curl_multi_cleanup(multi);
}

std::shared_ptr<IHttpRequest> CurlHttpClient::Get(const std::string& url) {
  auto t = std::make_shared<Transfer>();
  t->kind = Transfer::Kind::kGet;
  t->url = url;
  t->maxBodyBytes = impl_->options.maxBodyBytes;
  t->minAverageBytesPerSecond = impl_->options.minAverageBytesPerSecond;
  t->averageRateGrace = impl_->options.averageRateGrace;
  impl_->Submit(t);
  return std::make_shared<CurlRequest>(impl_->core, std::move(t));
}

void CurlHttpClient::PostText(const std::string& url, const std::string& body,
                              const std::string& contentType) {
  if (contentType.find_first_of("\r\n") != std::string::npos) return;
  auto t = std::make_shared<Transfer>();
  t->kind = Transfer::Kind::kPost;
  t->url = url;
  t->postBody = body;
  t->contentType = contentType;
  t->maxBodyBytes = impl_->options.maxPostAnswerBytes;
  impl_->Submit(t);
}

bool CurlHttpClient::FinishPosts(std::chrono::milliseconds limit) {
  Core& core = *impl_->core;
  std::unique_lock lock(core.mutex);
  return core.postsEnded.wait_for(lock, limit, [&core] { return core.posts == 0; });
}

std::size_t CurlHttpClient::ActiveTransfers() const {
  return impl_->core->active.load();
}

const CurlHttpOptions& CurlHttpClient::Options() const {
  return impl_->options;
}

}  // namespace tvar::host

/*
 * Downloads content packages and parses them on one worker thread while the frame thread polls.
 * Request pairs an HTTP transfer with a PackageRequest, which moves from transfer to parsing to
 * finished only inside IsDone and TakePackage. The body goes to the worker in a ParseJob, and the
 * package or the error comes back in it under its mutex. The worker adds each package's decoded
 * image bytes to a shared total and refuses one that would pass the cap. Requests share ownership
 * of the worker, so they may outlive the service.
 */
#include "host/content/ContentService.h"

#include <malloc.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "host/content/PackageParser.h"

namespace tvar::host {

namespace {

// One body to parse, shared by the request (frame thread) and the worker.
struct ParseJob {
  std::vector<std::uint8_t> body;  // the worker's until finished
  // Set when the request is destroyed. It is read once, before parsing: a parse already begun runs
  // to its end.
  std::atomic<bool> abandoned{false};
  std::mutex mutex;
  bool finished = false;  // under mutex, with the two below
  std::unique_ptr<ContentPackage> package;
  std::string error;
};

}  // namespace

// Parses one job at a time in the order submitted. Run, Submit or Stop finishes each job, so a
// polling request is not left waiting when the service goes away.
struct ContentService::Worker {
  explicit Worker(const ContentOptions& o) : options(o) {
    thread = std::thread([this] { Run(); });
  }
  ~Worker() { Stop(); }

  // False when the worker has stopped; the job is then finished with an error.
  void Submit(std::shared_ptr<ParseJob> job) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!stopping) {
        queue.push_back(std::move(job));
        wake.notify_one();
        return;
      }
    }
    Finish(*job, nullptr, "the content service has stopped");
  }

  void Stop() {
    std::deque<std::shared_ptr<ParseJob>> left;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The service's destructor stops the worker and ~Worker calls this again; the second call
      // returns here.
      if (stopping) return;
      stopping = true;
      // Jobs still queued are taken out under the lock and finished below with an error. The one
      // being parsed is completed normally, and the join waits for it.
      left.swap(queue);
      wake.notify_one();
    }
    if (thread.joinable()) thread.join();
    for (auto& job : left)
      Finish(*job, nullptr, "the content service has stopped");
  }

  // Publishes the outcome under the job's mutex, so a request that sees finished also sees the
  // package and error that go with it.
  static void Finish(ParseJob& job, std::unique_ptr<ContentPackage> package, std::string error) {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.package = std::move(package);
    job.error = std::move(error);
    job.finished = true;
  }

  void Run() {
    for (;;) {
      std::shared_ptr<ParseJob> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      // Needs no job mutex: the request fills the body before Submit and does not touch it
      // afterwards.
      std::vector<std::uint8_t> body = std::move(job->body);
      if (job->abandoned.load()) {
        Finish(*job, nullptr, "abandoned");
        continue;
      }
      PackageParseResult r = ParsePackage(body, options);
      // The raw bytes are let go before the result is published, not held next to the decoded
      // package.
      body.clear();
      body.shrink_to_fit();
      parsed.fetch_add(1);
      if (r.package) Admit(r);
      Finish(*job, std::move(r.package), std::move(r.error));
    }
  }

  // Counts the package's decoded images into the resident total, or refuses it when the
  // total would pass its cap. Only this thread adds to the total, so check and add are one step.
  void Admit(PackageParseResult& r) {
    const std::uint64_t bytes = r.package->ImageBytes();
    const std::uint64_t held = residentImageBytes->load();
    // With a cap of 256 MiB and 200 MiB held, a package of 56 MiB is admitted and one of 57 MiB is
    // refused.
    if (held + bytes > options.maxResidentImageBytes) {
      r.package.reset();
      r.error = "its decoded images (" + std::to_string(bytes) + " bytes) and those of the " +
                "packages still loaded (" + std::to_string(held) + " bytes) exceed " +
                std::to_string(options.maxResidentImageBytes) + " bytes";
      return;
    }
    // From here the package takes its bytes off again when unloaded or destroyed. A release on
    // another thread between the load and this add only lowers the total, so the cap still holds.
    r.package->HoldImageBytes(residentImageBytes);
  }

  const ContentOptions options;
  // Shared because a package may outlive the worker and still has to subtract its bytes.
  std::shared_ptr<std::atomic<std::uint64_t>> residentImageBytes =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<ParseJob>> queue;
  bool stopping = false;
  std::atomic<std::size_t> parsed{0};
  ContentService::PackageReadyHook ready;  // frame thread only
  std::thread thread;                      // last: started once everything above exists
};

namespace {

class PackageRequest final : public IPackageRequest {
 public:
  PackageRequest(std::string url, std::shared_ptr<IHttpRequest> http,
                 std::shared_ptr<ContentService::Worker> worker, std::size_t maxBytes)
      : url_(std::move(url)),
        http_(std::move(http)),
        worker_(std::move(worker)),
        maxBytes_(maxBytes) {}
  ~PackageRequest() override {
    if (job_) job_->abandoned.store(true);
  }

  float Progress() const override { return http_->Progress(); }
  bool IsDone() const override {
    Poll();
    return stage_ == Stage::Finished;
  }
  // A bad HTTP status, an oversized body or a failed parse is not a network error: the request is
  // then done, and TakePackage returns null.
  bool IsNetworkError() const override { return http_->IsDone() && http_->IsNetworkError(); }
  std::string ErrorText() const override { return http_->ErrorText(); }
  std::unique_ptr<IContentPackage> TakePackage() override {
    Poll();
    if (stage_ != Stage::Finished) return nullptr;
    return std::move(package_);
  }

 private:
  enum class Stage { Transfer, Parsing, Finished };

  void Reject(const std::string& why) const {
    Log::Warning("Content package " + url_ + ": " + why);
    stage_ = Stage::Finished;
  }

  // Moves the request on; runs on the frame thread inside the accessors.
  void Poll() const {
    if (stage_ == Stage::Transfer) {
      if (!http_->IsDone()) return;
      if (http_->IsNetworkError()) {
        stage_ = Stage::Finished;  // the caller logs the error text
        return;
      }
      const long status = http_->Status();
      if (status < 200 || status > 299) return Reject("HTTP status " + std::to_string(status));
      std::vector<std::uint8_t> body = http_->TakeBody();
      if (body.size() > maxBytes_)
        return Reject("a body of " + std::to_string(body.size()) + " bytes exceeds the limit");
      job_ = std::make_shared<ParseJob>();
      job_->body = std::move(body);
      stage_ = Stage::Parsing;
      // Control falls through to the parsing stage, so a job that a stopped worker finishes inside
      // Submit is reported by this same Poll.
      worker_->Submit(job_);
    }
    if (stage_ == Stage::Parsing) {
      std::lock_guard<std::mutex> lock(job_->mutex);
      if (!job_->finished) return;
      // The hook sees the package before the caller can take it. The job's mutex is held
      // meanwhile, but the worker is done with this job.
      if (job_->package && worker_->ready) worker_->ready(*job_->package);
      package_ = std::move(job_->package);
      if (!package_) {
        Log::Warning("Content package " + url_ + ": " + job_->error);
      }
      stage_ = Stage::Finished;
    }
  }

  const std::string url_;
  std::shared_ptr<IHttpRequest> http_;
  std::shared_ptr<ContentService::Worker> worker_;
  const std::size_t maxBytes_;
  // Advanced by Poll() from the const accessors the loader calls; frame thread only.
  mutable Stage stage_ = Stage::Transfer;
  mutable std::shared_ptr<ParseJob> job_;
  mutable std::unique_ptr<IContentPackage> package_;
};

}  // namespace

ContentService::ContentService(IHttpClient& http, ContentOptions options)
    : http_(http), options_(options), worker_(std::make_shared<Worker>(options_)) {}

ContentService::~ContentService() {
  // Blocks until a parse in progress has ended.
  worker_->Stop();
}

std::shared_ptr<IPackageRequest> ContentService::Request(const std::string& url) {
  return std::make_shared<PackageRequest>(url, http_.Get(url), worker_, options_.maxPackageBytes);
}

void ContentService::SetPackageReadyHook(PackageReadyHook hook) {
  // The worker thread does not read the hook, so no lock is needed. It also applies to requests
  // already under way.
  worker_->ready = std::move(hook);
}

void ContentService::ReclaimMemory() {
  ++reclaims_;
  // Asks the C library to return free heap memory to the system, which freeing a package alone
  // need not do.
  malloc_trim(0);
}

std::uint64_t ContentService::ResidentImageBytes() const {
  return worker_->residentImageBytes->load();
}

std::size_t ContentService::PackagesParsed() const {
  return worker_->parsed.load();
}

}  // namespace tvar::host

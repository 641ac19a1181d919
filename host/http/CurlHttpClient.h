#pragma once
// The desktop HTTP client: libcurl's multi interface driven by one background thread per
// client. The frame thread only starts transfers and polls their state (atomics and a small
// mutex); it never waits on the network.
//
// Policy, the same for every transfer:
// - GET may use http, https and file:// (a local content folder, so the app runs without a
//   server); redirects are followed only to http and https, at most maxRedirects of them.
//   A file:// address must name a regular file (a FIFO or device would block the thread).
// - TLS peers and host names are always verified.
// - A connect time-out, and a low-speed time-out that ends a stalled transfer as a network
//   error. A GET may also have a deadline for the whole transfer and a minimum average rate
//   (bytes since the start over the time since the start, checked once a grace time has
//   passed), so that a server dripping a few bytes a second cannot hold it open.
// - The body is capped: an announced Content-Length over the cap, or more bytes received than
//   the cap, ends the transfer as the network error "body exceeds N bytes". The buffer is
//   reserved once at the announced length (within the cap), else grows in bounded steps and
//   never past the cap.
// - Every network error's text names the address after libcurl's own text ("... (GET URL)"),
//   with any user name and password in it left out.
// - An error status with a body (404, 500, ...) is an answer, not a network error.
// - PostText never follows redirects; its answer is discarded, and a POST that is still
//   answering after maxPostAnswerBytes or postDeadline is ended.
// - Progress is the fraction of the announced Content-Length received so far (0 while no length
//   is known, redirect answers not counted), and 1 once the transfer ends with an answer.
// - A stalled transfer ends about lowSpeedTime after its average rate over libcurl's last few
//   seconds of samples drops below the limit: a few seconds later than lowSpeedTime alone.
//
// Lifetime: dropping the last reference to a request abandons it; the background thread
// removes it at its next wake-up. Destroying the client ends every transfer still in flight and
// joins the thread; requests handed out earlier stay valid objects (they read as they were, or
// as done with a network error when they were still running).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Http.h"

namespace tvar::host {

struct CurlHttpOptions {
  std::chrono::milliseconds connectTimeout{10000};
  // A transfer slower than lowSpeedBytesPerSecond for lowSpeedTime ends as a network error.
  // Whole seconds: libcurl measures the low-speed window in seconds.
  long lowSpeedBytesPerSecond = 1;
  std::chrono::seconds lowSpeedTime{15};
  std::uint64_t maxBodyBytes = 128ull * 1024 * 1024;
  // GET only; zero switches each off.
  std::chrono::milliseconds totalDeadline{0};
  std::uint64_t minAverageBytesPerSecond = 0;
  std::chrono::milliseconds averageRateGrace{std::chrono::seconds(20)};
  // POST only: the answer nobody reads is drained up to this many bytes, for this long.
  std::uint64_t maxPostAnswerBytes = 64 * 1024;
  std::chrono::milliseconds postDeadline{std::chrono::seconds(15)};
  long maxRedirects = 5;
  std::string userAgent = "tvar/1.01";
};

class CurlHttpClient final : public IHttpClient {
 public:
  explicit CurlHttpClient(CurlHttpOptions options = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  std::shared_ptr<IHttpRequest> Get(const std::string& url) override;
  // A Content-Type holding a line break is refused (the POST is not sent).
  void PostText(const std::string& url, const std::string& body,
                const std::string& contentType) override;

  // Waits up to `limit` for every POST sent so far to end (answered, failed, or cut off by
  // postDeadline); true when none is left. For a quit: destroying the client ends a POST still
  // on its way, and a fire-and-forget report would be lost without a word. Any thread; GETs
  // are not waited for.
  bool FinishPosts(std::chrono::milliseconds limit);

  // Transfers started and not yet finished or removed, abandoned and fire-and-forget ones
  // included. For tests and diagnostics.
  std::size_t ActiveTransfers() const;

  const CurlHttpOptions& Options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tvar::host

#pragma once
// HTTP client kind: a GET whose body arrives in memory, polled once per frame by the frame
// thread, and a fire-and-forget POST of a text body. Transfers run in the host's background;
// every accessor below is safe to call from the frame thread at any time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvar {

// One transfer in flight or finished. Owned through std::shared_ptr by whoever started it;
// dropping the last reference abandons the transfer (the host cancels it in the background).
class IHttpRequest {
 public:
  virtual ~IHttpRequest() = default;

  // The transfer's own fraction of the body received, 0 to 1. 0 while the size is unknown.
  virtual float Progress() const = 0;
  // True once the transfer has ended, by success, error status or network error.
  virtual bool IsDone() const = 0;
  // True when the transfer ended without a complete HTTP answer: refused, reset, timed out,
  // stalled, a bad address or scheme, or a body over the size cap. Meaningful once done.
  virtual bool IsNetworkError() const = 0;
  // A one-line description of the network error; empty otherwise.
  virtual std::string ErrorText() const = 0;
  // The HTTP status of the answer (200, 404, ...); 0 when there was none (network error,
  // or a file:// transfer, which reports 200 on success).
  virtual long Status() const = 0;
  // The body received. Valid once done; empty before. The caller may move it out once.
  virtual std::vector<std::uint8_t> TakeBody() = 0;
};

class IHttpClient {
 public:
  virtual ~IHttpClient() = default;
  // Starts a GET of url into memory. Never blocks and never returns null: a refused address
  // comes back as a request that is done with a network error.
  virtual std::shared_ptr<IHttpRequest> Get(const std::string& url) = 0;
  // Starts a POST of body with the given Content-Type. Nobody reads the answer; errors are
  // not reported. Never blocks.
  virtual void PostText(const std::string& url, const std::string& body,
                        const std::string& contentType) = 0;
};

}  // namespace tvar

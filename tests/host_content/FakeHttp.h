/*
 * Get hands the code under test a request and keeps a second reference to the same object in gets,
 * so a test reaches it through Last and steers it with SetProgress, Answer or FailNetwork. One
 * mutex per request guards its whole state, so the polling side may run on another thread. The
 * client's two lists have no lock of their own.
 */
#pragma once
// An HTTP client whose transfers the test finishes by hand: progress, done, network error,
// status and body are set from the test thread; the code under test polls them.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Http.h"

namespace tvar::test {

class FakeHttpRequest final : public IHttpRequest {
 public:
  float Progress() const override {
    std::lock_guard<std::mutex> l(m_);
    return progress_;
  }
  bool IsDone() const override {
    std::lock_guard<std::mutex> l(m_);
    return done_;
  }
  bool IsNetworkError() const override {
    std::lock_guard<std::mutex> l(m_);
    return networkError_;
  }
  std::string ErrorText() const override {
    std::lock_guard<std::mutex> l(m_);
    return errorText_;
  }
  long Status() const override {
    std::lock_guard<std::mutex> l(m_);
    return status_;
  }
  // Moves the body out, so a second call yields an empty vector. The counter goes up on each call,
  // even one made before an answer, which lets a test check that the body was fetched once.
  std::vector<std::uint8_t> TakeBody() override {
    std::lock_guard<std::mutex> l(m_);
    ++bodyTaken_;
    return std::move(body_);
  }

  void SetProgress(float p) {
    std::lock_guard<std::mutex> l(m_);
    progress_ = p;
  }
  // All four fields change under one lock, so a poller that sees IsDone return true finds the
  // status and body already in place. An HTTP error such as 404 is also set here and leaves
  // IsNetworkError false.
  void Answer(long status, std::vector<std::uint8_t> body) {
    std::lock_guard<std::mutex> l(m_);
    status_ = status;
    body_ = std::move(body);
    progress_ = 1;
    done_ = true;
  }
  // Leaves the status at 0 and the progress where it stood, as for a transfer that broke off
  // before any response.
  void FailNetwork(std::string text) {
    std::lock_guard<std::mutex> l(m_);
    networkError_ = true;
    errorText_ = std::move(text);
    done_ = true;
  }
  int BodyTaken() const {
    std::lock_guard<std::mutex> l(m_);
    return bodyTaken_;
  }

 private:
  mutable std::mutex m_;
  float progress_ = 0;
  bool done_ = false;
  bool networkError_ = false;
  std::string errorText_;
  long status_ = 0;
  std::vector<std::uint8_t> body_;
  int bodyTaken_ = 0;
};

class FakeHttpClient final : public IHttpClient {
 public:
  std::shared_ptr<IHttpRequest> Get(const std::string& url) override {
    auto r = std::make_shared<FakeHttpRequest>();
    gets.emplace_back(url, r);
    return r;
  }
  void PostText(const std::string& url, const std::string& body,
                const std::string& contentType) override {
    posts.push_back({url, body, contentType});
  }
  std::shared_ptr<FakeHttpRequest> Last() const {
    return gets.empty() ? nullptr : gets.back().second;
  }

  struct Post {
    std::string url, body, contentType;
  };
  std::vector<std::pair<std::string, std::shared_ptr<FakeHttpRequest>>> gets;
  std::vector<Post> posts;
};

}  // namespace tvar::test

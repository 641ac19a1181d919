#pragma once
// The HTTP client's limits for downloading content packages, taken from the content options so
// that the transfer and the parser share one body cap, and the download's deadline and minimum
// average rate are set where the other package limits are.

#include "host/content/ContentOptions.h"
#include "host/http/CurlHttpClient.h"

namespace tvar::host {

inline CurlHttpOptions DownloadHttpOptions(const ContentOptions& content,
                                           CurlHttpOptions base = {}) {
  base.maxBodyBytes = content.maxPackageBytes;
  base.totalDeadline = content.downloadDeadline;
  base.minAverageBytesPerSecond = content.minAverageBytesPerSecond;
  base.averageRateGrace = content.averageRateGrace;
  return base;
}

}  // namespace tvar::host

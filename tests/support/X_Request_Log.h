// The requests clients send a test's X server, through its RECORD extension (libXtst). Include
// after headers whose names Xlib's macros would clash with.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/Wait_Until.h"

namespace testsupport {

// The requests one client sends the server, as the server's RECORD extension reports them.
class RequestLog {
 public:
  // Follows the client that made `resource` (any window of its), or every client
  // (XRecordAllClients).
  RequestLog(const std::string& name, XID resource) : m_control(XOpenDisplay(name.c_str())), m_data(XOpenDisplay(name.c_str())) {
    int major = 0, minor = 0;
    if (!m_control || !m_data || !XRecordQueryVersion(m_control, &major, &minor)) return;
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = 1;
    range->core_requests.last = 127;
    range->ext_requests.ext_major.first = 128;
    range->ext_requests.ext_major.last = 255;
    range->ext_requests.ext_minor.first = 0;
    range->ext_requests.ext_minor.last = 0xFFFF;
    XRecordClientSpec client = resource;
    m_context = XRecordCreateContext(m_control, 0, &client, 1, &range, 1);
    XFree(range);
    XSync(m_control, False);
    if (m_context) XRecordEnableContextAsync(m_data, m_context, Intercept, reinterpret_cast<XPointer>(this));
  }
  ~RequestLog() {
    if (m_context) {
      XRecordDisableContext(m_control, m_context);
      XRecordFreeContext(m_control, m_context);
      XSync(m_control, False);
    }
    if (m_data) XCloseDisplay(m_data);
    if (m_control) XCloseDisplay(m_control);
  }
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  bool Ready() const { return m_context != 0; }

  // The number of requests sent between the last request that carries `begin` and the first after
  // it that carries `end` (only those of that major opcode, when one is given), once the server
  // has reported that one; the log is emptied then.
  std::optional<size_t> Between(const std::string& begin, const std::string& end, int opcode = -1) {
    std::optional<size_t> count;
    auto reported = [&] {
      XRecordProcessReplies(m_data);
      size_t last = m_requests.size();
      for (size_t i = 0; i < m_requests.size(); ++i) {
        if (Carries(m_requests[i], begin)) last = i;
        else if (last < m_requests.size() && Carries(m_requests[i], end)) {
          count = 0;
          for (size_t j = last + 1; j < i; ++j) *count += opcode < 0 || m_requests[j][0] == opcode ? 1 : 0;
          return true;
        }
      }
      return false;
    };
    WaitUntil(reported, std::chrono::milliseconds(20));
    m_requests.clear();
    return count;
  }

 private:
  static bool Carries(const std::vector<uint8_t>& request, const std::string& text) {
    return std::search(request.begin(), request.end(), text.begin(), text.end()) != request.end();
  }
  static void Intercept(XPointer closure, XRecordInterceptData* data) {
    if (data->category == XRecordFromClient)
      reinterpret_cast<RequestLog*>(closure)->m_requests.emplace_back(data->data, data->data + 4 * data->data_len);
    XRecordFreeData(data);
  }

  Display* m_control;
  Display* m_data;
  XRecordContext m_context = 0;
  std::vector<std::vector<uint8_t>> m_requests;
};

}  // namespace testsupport

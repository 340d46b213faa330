// SPDX-License-Identifier: MIT
#include "alarms/mail_worker.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "alarms/alarm_settings.h"

namespace velk {
namespace {

// Keeps the upload's place in the message: Data points at the job's Message and Pos counts the
// bytes already handed to curl, so it must outlive the transfer that reads from it.
struct TUpload {
  const std::string* Data;
  size_t Pos;
};

// Copies at most size*count bytes from Pos onward and returns 0 once the message is used up, which
// ends the upload; e.g. 100 bytes with 64 of room go as 64, then 36, then 0.
size_t ReadPayload(char* buf, size_t size, size_t count, void* user) {
  auto* up = static_cast<TUpload*>(user);
  const size_t room = size * count;
  const size_t left = up->Data->size() - up->Pos;
  const size_t n = left < room ? left : room;
  std::memcpy(buf, up->Data->data() + up->Pos, n);
  up->Pos += n;
  return n;
}

// Names the curl code first and falls back to the server's reply code, so a rejection with an
// unlisted curl code still shows the SMTP reply (e.g. 550).
QString MailError(CURLcode rc, long response) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return QStringLiteral("サーバー名が見つかりません");
    case CURLE_COULDNT_CONNECT:
      return QStringLiteral("サーバーに接続できません");
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("サーバーが時間内に応答しません");
    case CURLE_LOGIN_DENIED:
      return QStringLiteral("ログインできません (ユーザーかパスワードが違います)");
    case CURLE_USE_SSL_FAILED:
      return QStringLiteral(
          "サーバーが暗号化 (STARTTLS) に応じないため、パスワードを送りませんでした");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return QStringLiteral("暗号化した接続ができません (証明書など)");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return QStringLiteral("サーバーの指定が正しくありません (smtp://… か smtps://…)");
    case CURLE_ABORTED_BY_CALLBACK:
      return QStringLiteral("中止しました");
    default:
      break;
  }
  if (response >= 400)
    return QStringLiteral("サーバーが受け取りを断りました (応答 %1)").arg(response);
  return QStringLiteral("送信できません (curl %1)").arg(static_cast<int>(rc));
}

// call_once runs curl_global_init a single time, even when several TMailThread objects are built.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool MailNeedsTls(const TMailJob& job) {
  return !job.Password.empty() || UrlHoldsUserInfo(job.Url);
}

bool MailUsesTls(const TMailJob& job) {
  std::string scheme = job.Url.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "smtps://" || MailNeedsTls(job);
}

void TMailWorker::Send(const TMailJob& job) {
  // The last guard against a command smuggled into the envelope: every address is checked.
  bool addressesOk = job.From.empty() || IsMailAddress(job.From);
  // Once one address fails, && skips the checks of the rest; an empty From is let through.
  for (const std::string& to : job.To) addressesOk = addressesOk && IsMailAddress(to);
  if (!addressesOk) {
    emit Done(job.Id, static_cast<int>(TSendResult::Refused),
              QStringLiteral("メールアドレスが正しくありません"));
    return;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    emit Done(job.Id, static_cast<int>(TSendResult::Failed),
              QStringLiteral("送信の準備に失敗しました"));
    return;
  }
  curl_slist* rcpt = nullptr;
  for (const std::string& to : job.To) rcpt = curl_slist_append(rcpt, ("<" + to + ">").c_str());
  TUpload up{&job.Message, 0};
  const std::string from = "<" + job.From + ">";
  curl_easy_setopt(curl, CURLOPT_URL, job.Url.c_str());
  // Any other scheme is refused by curl, which MailError reports as a wrong server.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // smtps:// is encrypted from the start; on smtp:// STARTTLS whenever the server offers it, and
  // a password is never sent without it.
  curl_easy_setopt(curl, CURLOPT_USE_SSL,
                   static_cast<long>(MailNeedsTls(job) ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  if (!job.User.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, job.User.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, job.Password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadPayload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &up);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, job.TimeoutMs);
  // The connect phase gets at most 15 s: TimeoutMs 60000 gives 15000, and 5000 stays 5000.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, job.TimeoutMs < 15000 ? job.TimeoutMs : 15000L);
  // Driven through a multi handle so that Abort can wake the wait at once.
  CURLM* multi = curl_multi_init();
  // multi_ is published under multiLock_ so that Abort, from another thread, can wake this
  // transfer's poll.
  curl_multi_add_handle(multi, curl);
  {
    std::lock_guard<std::mutex> lock(multiLock_);
    multi_ = multi;
  }
  // Starts as aborted, so leaving the loop on abort_ or a curl_multi_perform error reports
  // "中止しました" unless a finished transfer's result replaces it.
  CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
  int running = 1;
  while (!abort_) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
      }
      break;
    }
    // Waits up to one second for activity; curl_multi_wakeup from Abort ends the wait early.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(multiLock_);
    // Cleared under the lock before the multi handle is freed, so Abort never wakes a freed
    // handle.
    multi_ = nullptr;
  }
  long response = 0;
  // Read before curl_easy_cleanup, which frees the handle that holds the reply code.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
  curl_multi_remove_handle(multi, curl);
  curl_multi_cleanup(multi);
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (rc == CURLE_OK) {
    emit Done(job.Id, static_cast<int>(TSendResult::Sent), QString());
    return;
  }
  // A permanent refusal (5xx) of the sender, a recipient or the message: trying again cannot
  // help. A refused login is left to be retried: the grower mends the password.
  const bool refused = response >= 500 && response < 600 && rc != CURLE_LOGIN_DENIED;
  emit Done(job.Id, static_cast<int>(refused ? TSendResult::Refused : TSendResult::Failed),
            MailError(rc, response));
}

// The worker has no parent and lives in thread_; deleteLater on finished deletes it there.
TMailThread::TMailThread() : worker_(new TMailWorker) {
  GlobalInit();
  thread_.setObjectName(QStringLiteral("MailWorker"));
  worker_->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

TMailThread::~TMailThread() {
  // Abort comes first so a hanging transfer leaves its loop; only then can quit and wait return.
  worker_->Abort();
  thread_.quit();
  thread_.wait();
}

void TMailWorker::Abort() {
  abort_ = true;
  std::lock_guard<std::mutex> lock(multiLock_);
  if (multi_) curl_multi_wakeup(multi_);
}

void TMailThread::Post(TMailJob job) {
  TMailWorker* w = worker_;
  // The queued call runs Send in the worker's thread, one job after another, with the job moved
  // into the lambda.
  QMetaObject::invokeMethod(
      w, [w, job = std::move(job)] { w->Send(job); }, Qt::QueuedConnection);
}

}  // namespace velk

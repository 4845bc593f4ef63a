/*
 * Runs event handlers so that nothing they throw escapes them: runHandler turns the exception into
 * the user's words with describeCurrentException and shows them as a notice, while
 * runHandlerSilently drops it.
 */
#include "platform/guard.h"

#include "platform/notice.h"
#include "platform/platform_error.h"
#include "platform/services.h"

#include <new>

namespace korvane::platform {

QString describeCurrentException()
{
    try {
        // Rethrows the exception being handled, so this can be called only from inside a catch
        // block.
        throw;
    } catch (const PlatformError &error) {
        return error.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("メモリが不足しているため、処理を中止しました。");
    } catch (...) {
        return QStringLiteral("予期しないエラーのため、処理を中止しました。");
    }
}

void runHandler(QWidget *window, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        const QString message = describeCurrentException();
        try {
            notices().show(window, message);
        } catch (...) {
            // Nothing left to tell the user with; keep the program running.
        }
    }
}

void runHandlerSilently(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
    }
}

} // namespace korvane::platform

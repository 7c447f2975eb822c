#include "tests/support/windowmanager.h"

#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace tp::test {

namespace {

// One property of the root window as `xprop` prints it.
QString rootProperty(const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(name)});
    if (!xprop.waitForFinished(5000)) return {};
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

std::vector<unsigned long> windowIds(const QString& text) {
    std::vector<unsigned long> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(text); it.hasNext();)
        ids.push_back(it.next().captured().toULong(nullptr, 16));
    return ids;
}

} // namespace

QString windowManagerDisplay() {
    return qEnvironmentVariable("TP_WM_DISPLAY");
}

std::vector<unsigned long> stackingOrder() {
    return windowIds(rootProperty("_NET_CLIENT_LIST_STACKING"));
}

unsigned long activeWindow() {
    const std::vector<unsigned long> ids = windowIds(rootProperty("_NET_ACTIVE_WINDOW"));
    return ids.empty() ? 0 : ids.front();
}

int stackingIndex(const QWidget* window) {
    const std::vector<unsigned long> order = stackingOrder();
    const auto it = std::find(order.begin(), order.end(), static_cast<unsigned long>(window->winId()));
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

bool stackedAbove(const QWidget* upper, const QWidget* lower) {
    const int u = stackingIndex(upper);
    const int l = stackingIndex(lower);
    return u >= 0 && l >= 0 && u > l;
}

bool waitUntilManaged(const QWidget* window) {
    if (!waitUntil([window] { return stackingIndex(window) >= 0; })) return false;
    // The raise and activation that follow a mapping come through the event loop.
    waitUntil([] { return false; }, 150);
    return true;
}

void WindowManagerTest::SetUpTestSuite() {
    const QString display = windowManagerDisplay();
    if (display.isEmpty()) return;
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    guiApp();
}

} // namespace tp::test

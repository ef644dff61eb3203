/*
 * Asks logind over the system bus to power off, giving up at the first step that fails.
 */
#include "vistell/shell/power_control.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

bool SystemPowerControl::ShutDown() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"), bus);
  if (!manager.isValid()) return false;
  // An error reply, such as a refused permission, makes the reply invalid.
  const QDBusReply<void> reply = manager.call(QStringLiteral("PowerOff"), false);
  return reply.isValid();
}

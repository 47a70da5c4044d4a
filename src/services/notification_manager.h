#pragma once
// Notification permission, push registration and return reminders.
#include "app/singleton.h"

class NotificationManager : public Singleton<NotificationManager> {
public:
  const char* TypeName() const override { return "NotificationManager"; }
  void InitNotificationManager();
  void OnApplicationPause(bool paused);
  void OnApplicationQuit();
  bool isInit = false;
};

// kestrova-notify: shows one desktop notification through the freedesktop notification service (libnotify).
// The game's reminder timers run it when they come due; the game is usually not running by then.
// usage: kestrova-notify --title TEXT --body TEXT [--icon FILE]
#include <libnotify/notify.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string title, body, icon;
  for (int i = 1; i < argc; ++i) {
    auto next = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    bool ok = true;
    if (std::strcmp(argv[i], "--title") == 0) ok = next(title);
    else if (std::strcmp(argv[i], "--body") == 0) ok = next(body);
    else if (std::strcmp(argv[i], "--icon") == 0) ok = next(icon);
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: kestrova-notify --title TEXT --body TEXT [--icon FILE]\n");
      return 2;
    }
  }
  if (title.empty()) {
    std::fprintf(stderr, "kestrova-notify: a title is needed\n");
    return 2;
  }
  if (!notify_init("Kestrova")) {
    std::fprintf(stderr, "kestrova-notify: no notification service\n");
    return 1;
  }
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), icon.empty() ? nullptr : icon.c_str());
  GError* error = nullptr;
  bool shown = notify_notification_show(n, &error);
  if (!shown) std::fprintf(stderr, "kestrova-notify: %s\n", error ? error->message : "not shown");
  if (error) g_error_free(error);
  g_object_unref(G_OBJECT(n));
  notify_uninit();
  return shown ? 0 : 1;
}

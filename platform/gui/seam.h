// The installed provider of a dialog seam.
//
// Whatever asks the user something (message boxes, the composed dialog, and
// later file dialogs, the printer dialog, the clipboard, the wait and
// password windows) goes through a small abstract interface, a "seam", so
// that code below the windows never includes Qt and tests answer in place of
// the user. Each seam interface has one process-wide provider:
//
//   - the Qt implementation (platform/gui/qt), installed by the program's
//     start-up code once a QApplication exists;
//   - a scriptable fake (fake_*.h), installed by tests;
//   - until either is installed, a headless provider that writes the text
//     to standard error and answers as if the user had pressed Escape, so a
//     program without windows never blocks on a question.
//
// A seam interface `I` provides `static std::shared_ptr<I> MakeHeadless()`.
// Installing and reading the provider is thread-safe; a caller holds the
// provider it got for the whole call, so a replacement meanwhile is harmless.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace zetgui {

template <class Interface>
class Installed {
 public:
  // The installed provider, or the headless one.
  static std::shared_ptr<Interface> Get() {
    std::lock_guard<std::mutex> lock(Mutex());
    std::shared_ptr<Interface>& slot = Slot();
    if (!slot) slot = Interface::MakeHeadless();
    return slot;
  }
  // Installs `provider` (nullptr: back to the headless one) and returns the
  // one it replaces.
  static std::shared_ptr<Interface> Install(std::shared_ptr<Interface> provider) {
    std::lock_guard<std::mutex> lock(Mutex());
    std::shared_ptr<Interface> previous = std::move(Slot());
    Slot() = std::move(provider);
    return previous;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::shared_ptr<Interface>& Slot() {
    static std::shared_ptr<Interface> slot;
    return slot;
  }
};

// Installs a provider for the lifetime of the object (tests), then puts the
// previous one back. Guards must end in reverse order of their start.
template <class Interface>
class ScopedInstall {
 public:
  explicit ScopedInstall(std::shared_ptr<Interface> provider)
      : previous_(Installed<Interface>::Install(std::move(provider))) {}
  ~ScopedInstall() { Installed<Interface>::Install(std::move(previous_)); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

 private:
  std::shared_ptr<Interface> previous_;
};

}  // namespace zetgui

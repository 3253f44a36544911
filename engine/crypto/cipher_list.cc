// See cipher_list.h.
#include "engine/crypto/cipher_list.h"

#include <algorithm>
#include <mutex>

namespace zorcrypto {
namespace {

// Keeps one process-wide, mutex-guarded table that pairs a cipher's create function with a text of
// the form name=description. Registering a function again replaces its entry, so each appears at
// most once, and readers receive a copy. If no name is given, one is cut from the class name by
// dropping a leading T and all up to the first underscore: TCipher_Rijndael becomes Rijndael.
std::string DefaultName(std::string_view class_name) {
  if (!class_name.empty() && class_name.front() == 'T') class_name.remove_prefix(1);
  const size_t underscore = class_name.find('_');
  if (underscore != std::string_view::npos) class_name.remove_prefix(underscore + 1);
  return std::string(class_name);
}

std::string Line(TCipherClass cipher_class, std::string_view name, std::string_view description) {
  // An unkeyed object is the way to a class's name: its constructor does
  // no more than set up an empty key schedule.
  std::string line = name.empty() ? DefaultName(cipher_class({})->ClassName()) : std::string(name);
  line += '=';
  line += description;
  return line;
}

struct List {
  std::mutex mutex;
  std::vector<CipherListEntry> entries;

  List() { entries.push_back({Line(&TCipher_Rijndael::Create, {}, {}), &TCipher_Rijndael::Create}); }
};

List& TheList() {
  // Built on first use, so registrations made during static initialisation find it ready.
  static List list;
  return list;
}

}  // namespace

bool RegisterCipher(TCipherClass cipher_class, std::string_view name, std::string_view description) {
  if (cipher_class == nullptr) return false;
  // Built before locking, so no cipher object is created while the mutex is held.
  CipherListEntry entry{Line(cipher_class, name, description), cipher_class};
  List& list = TheList();
  std::lock_guard lock(list.mutex);
  auto it = std::find_if(list.entries.begin(), list.entries.end(),
                         [&](const CipherListEntry& e) { return e.cipher_class == cipher_class; });
  // A replaced entry keeps its place in the list.
  if (it != list.entries.end()) {
    *it = std::move(entry);
  } else {
    list.entries.push_back(std::move(entry));
  }
  return true;
}

void UnregisterCipher(TCipherClass cipher_class) {
  List& list = TheList();
  std::lock_guard lock(list.mutex);
  // A class that is not listed leaves the table unchanged.
  std::erase_if(list.entries, [&](const CipherListEntry& e) { return e.cipher_class == cipher_class; });
}

std::vector<CipherListEntry> CipherList() {
  List& list = TheList();
  std::lock_guard lock(list.mutex);
  return list.entries;
}

}  // namespace zorcrypto

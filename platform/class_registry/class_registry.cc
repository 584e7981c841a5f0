/*
 * Keeps the process's name-to-class map, which is filled in two ways. registerClass inserts
 * classes built in code. On a miss, lookUpClass searches each added dlopen image for an exported
 * KorvoClassRecord, converts it to a ClassDefinition and inserts it tagged with that image. mutex_
 * guards the map, and images_mutex_, held shared during dlsym, keeps removeImage from running
 * during a search. removeImage drops an image's classes once its last entry goes.
 */
#include "platform/class_registry/class_registry.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/class_registry/class_record.h"

namespace korvo::platform {

namespace {

constexpr std::size_t kMaxNameLength = 255;
// A record claiming more is damaged, not a class anyone wrote.
constexpr std::uint32_t kMaxRecordMethods = 4096;

// Accepts ASCII letters, digits and underscore, not starting with a digit: "Engine2" passes, while
// "2Engine", "a-b" and "" fail. It also decides which names ever reach dlsym.
bool isValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  auto word = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
  };
  return !(name[0] >= '0' && name[0] <= '9') && std::all_of(name.begin(), name.end(), word);
}

// The definition a framework's record describes, or nothing when the record is damaged or
// describes another class.
std::optional<ClassDefinition> definitionFromRecord(const KorvoClassRecord& record,
                                                    std::string_view name) {
  // The comparison is by content, through string_view. A record found under one symbol but naming
  // another class is refused, as is any version other than 1, so a damaged record gives nullopt
  // instead of a wrong class.
  if (record.version != KORVO_CLASS_RECORD_VERSION || record.name == nullptr ||
      record.name != name || record.class_method_count > kMaxRecordMethods ||
      (record.class_method_count > 0 && record.class_methods == nullptr)) {
    return std::nullopt;
  }
  // A null superclass makes a root class; a named one must already be registered, which insert
  // checks.
  auto definition = record.superclass != nullptr
                        ? ClassDefinition(record.name, record.superclass)
                        : ClassDefinition::rootClass(record.name);
  for (std::uint32_t i = 0; i < record.class_method_count; ++i) {
    const KorvoMethodRecord& method = record.class_methods[i];
    // A single incomplete method rejects the whole record, so no class is registered with only
    // some of its methods.
    if (method.selector == nullptr || method.signature == nullptr || method.imp == nullptr) {
      return std::nullopt;
    }
    definition.addClassMethod(method.selector, Method::fromRecord(method.signature, method.imp));
  }
  return definition;
}

}  // namespace

// The fallback covers values outside the enumerators.
const char* registrationErrorText(RegistrationError error) {
  switch (error) {
    case RegistrationError::kInvalidName:
      return "invalid class name";
    case RegistrationError::kDuplicateName:
      return "a class of that name is registered";
    case RegistrationError::kUnknownSuperclass:
      return "unknown superclass";
  }
  return "unknown error";
}

// Seeding NSObject lets the default superclass of ClassDefinition resolve from the start.
ClassRegistry::ClassRegistry() { insert(ClassDefinition::rootClass("NSObject"), nullptr); }

ClassRegistry& ClassRegistry::shared() {
  // Never destroyed: registrars of libraries unloaded at exit still unregister into it.
  static auto* registry = new ClassRegistry;
  return *registry;
}

// The map is checked under mutex_, and the lock is released before findInImages, so dlsym never
// runs while mutex_ is held.
ClassRef ClassRegistry::lookUpClass(std::string_view name) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = classes_.find(name); it != classes_.end()) return it->second.cls;
  }
  return isValidName(name) ? findInImages(name) : nullptr;
}

// Images are searched in the order they were added, and the first one exporting the symbol decides
// the result. A damaged record there returns null; later images are not tried.
ClassRef ClassRegistry::findInImages(std::string_view name) {
  const std::string symbol = KORVO_CLASS_RECORD_PREFIX + std::string(name);
  std::shared_lock images_lock(images_mutex_);
  for (void* image : images_) {
    const auto* record = static_cast<const KorvoClassRecord*>(dlsym(image, symbol.c_str()));
    if (record == nullptr) continue;
    std::optional<ClassDefinition> definition = definitionFromRecord(*record, name);
    if (!definition) return nullptr;
    // insert takes mutex_ itself. If it fails because the superclass is unknown, the lookup below
    // finds no entry under this name and returns null.
    auto inserted = insert(*definition, image);
    if (const auto* cls = std::get_if<ClassRef>(&inserted)) return *cls;
    // Another thread found the same record first.
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    return it != classes_.end() ? it->second.cls : nullptr;
  }
  return nullptr;
}

std::variant<ClassRef, RegistrationError> ClassRegistry::registerClass(
    const ClassDefinition& definition) {
  return insert(definition, nullptr);
}

// Checks run in this order: the name, then a duplicate, then the superclass. image stays null for
// classes registered in code.
std::variant<ClassRef, RegistrationError> ClassRegistry::insert(const ClassDefinition& definition,
                                                                void* image) {
  if (!isValidName(definition.name())) return RegistrationError::kInvalidName;
  std::lock_guard lock(mutex_);
  if (classes_.contains(definition.name())) return RegistrationError::kDuplicateName;
  ClassRef superclass;
  if (!definition.superclass().empty()) {
    auto it = classes_.find(definition.superclass());
    if (it == classes_.end()) return RegistrationError::kUnknownSuperclass;
    superclass = it->second.cls;
  }
  ClassRef cls(new RuntimeClass(definition.name(), std::move(superclass),
                                definition.classMethods(), definition.instanceMethods(),
                                definition.instanceFactory()));
  classes_.emplace(definition.name(), Entry{cls, image});
  return cls;
}

// Compares identity, not just the name, so a class registered later under the same name is left in
// place.
void ClassRegistry::unregisterClass(const ClassRef& cls) {
  if (!cls) return;
  std::lock_guard lock(mutex_);
  if (auto it = classes_.find(cls->name()); it != classes_.end() && it->second.cls == cls) {
    classes_.erase(it);
  }
}

// The same handle may be added more than once, once per load.
void ClassRegistry::addImage(void* handle) {
  std::unique_lock images_lock(images_mutex_);
  images_.push_back(handle);
}

// Traced: a library loaded twice has two entries. The first removeImage erases one entry and
// returns early. The second erases the last entry and then drops every class tagged with the
// handle. Classes registered in code have a null image and never match.
void ClassRegistry::removeImage(void* handle) {
  {
    std::unique_lock images_lock(images_mutex_);
    // One entry per load: the same handle comes back, counted, when a library loads twice.
    if (auto it = std::find(images_.begin(), images_.end(), handle); it != images_.end()) {
      images_.erase(it);
    }
    if (std::find(images_.begin(), images_.end(), handle) != images_.end()) return;
  }
  std::lock_guard lock(mutex_);
  std::erase_if(classes_, [handle](const auto& entry) { return entry.second.image == handle; });
}

ClassRef lookUpClass(std::string_view name) { return ClassRegistry::shared().lookUpClass(name); }

// Reached through UnrecognizedSelectorStub: it prints the selector and class, then ends the
// process.
void failUnrecognizedSelector(const std::string& class_name, const std::string& selector) {
  std::fprintf(stderr, "unrecognized selector +%s sent to class %s\n", selector.c_str(),
               class_name.c_str());
  std::abort();
}

}  // namespace korvo::platform

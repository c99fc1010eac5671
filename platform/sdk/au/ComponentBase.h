// The base of every component object, and the entry point template that creates, dispatches to
// and deletes it.
#pragma once

#include <AudioUnit/AudioUnit.h>

#include <mutex>
#include <new>

class ComponentBase {
 public:
  explicit ComponentBase(AudioComponentInstance inInstance);
  virtual ~ComponentBase();
  ComponentBase(const ComponentBase&) = delete;
  ComponentBase& operator=(const ComponentBase&) = delete;

  // Called after construction, before the object is stored as the instance's storage.
  virtual void PostConstructor() {}
  // Called before the object is deleted by the close selector.
  virtual void PreDestructor() {}

  virtual OSStatus Version() { return 0x00010000; }

  AudioComponentInstance GetComponentInstance() const { return mComponentInstance; }
  // The description the instance was opened with (zeros when it is not registered).
  AudioComponentDescription GetComponentDescription() const;

  // Selectors every component answers: version and can-do. Anything else is unknown.
  static OSStatus ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This);

 protected:
  AudioComponentInstance mComponentInstance;
};

// Serialises component opens, as the Component Manager does.
std::mutex& ComponentOpenMutex();

// Entry point of a component class: open makes the object (new, PostConstructor, store), close
// deletes it (PreDestructor, delete), other selectors go to Class::ComponentEntryDispatch.
// Exceptions never leave the entry: a thrown OSStatus or 16-bit OSErr is returned as it is,
// bad_alloc gives memFullErr (-108), anything else -1.
template <class Class>
class ComponentEntryPoint {
 public:
  static OSStatus Dispatch(ComponentParameters* params, Class* obj) {
    if (!params) return paramErr;
    try {
      switch (params->what) {
        case kComponentOpenSelect: {
          if (ComponentParameterCount(params) < 1) return paramErr;
          auto instance = ComponentParameterAt<AudioComponentInstance>(params, 0);
          std::lock_guard<std::mutex> lock(ComponentOpenMutex());
          Class* made = new Class(instance);
          try {
            made->PostConstructor();
          } catch (...) {
            delete made;
            throw;
          }
          SetComponentInstanceStorage(instance, made);
          return noErr;
        }
        case kComponentCloseSelect:
          if (obj) {
            if (ComponentParameterCount(params) >= 1)
              SetComponentInstanceStorage(
                  ComponentParameterAt<AudioComponentInstance>(params, 0), nullptr);
            obj->PreDestructor();
            delete obj;
          }
          return noErr;
        default:
          if (!obj) return badComponentInstance;
          return Class::ComponentEntryDispatch(params, obj);
      }
    } catch (OSStatus err) {
      return err;
    } catch (OSErr err) {
      return err;
    } catch (const std::bad_alloc&) {
      return memFullErr;
    } catch (...) {
      return -1;
    }
  }
};

// Defines the exported entry `Class##Entry` of a component class.
#define COMPONENT_ENTRY(Class)                                                               \
  extern "C" __attribute__((visibility("default"))) OSStatus Class##Entry(                   \
      ComponentParameters* params, Class* obj);                                              \
  extern "C" OSStatus Class##Entry(ComponentParameters* params, Class* obj) {                \
    return ComponentEntryPoint<Class>::Dispatch(params, obj);                                \
  }

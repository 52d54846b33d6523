/*
 * Pixolet: the entry points of the image-box control library.
 *
 * A host loads the library at run time and looks these four functions up by
 * name; it needs nothing else of the library to make a control. Every entry
 * point answers an int: 0 (PIXOLET_S_OK) for success or yes, 1
 * (PIXOLET_S_FALSE) for no, a negative number for a failure.
 */
#ifndef PIXOLET_ENTRY_H
#define PIXOLET_ENTRY_H

#if defined(PIXOLET_BUILDING)
#  if defined(_WIN32)
#    define PIXOLET_ENTRY __declspec(dllexport)
#  else
#    define PIXOLET_ENTRY __attribute__((visibility("default")))
#  endif
#else
#  define PIXOLET_ENTRY
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PIXOLET_S_OK 0
#define PIXOLET_S_FALSE 1
#define PIXOLET_E_FAIL (-1)
#define PIXOLET_E_POINTER (-2)             /* an output pointer was null */
#define PIXOLET_E_CLASSNOTAVAILABLE (-3)   /* no such class in this library */
#define PIXOLET_E_REGISTRY (-4)            /* the registry file could not be written */

/* The identity of the library, its control class and the class's interfaces. */
#define PIXOLET_PROGID "prjPixolet.Pixolet"
#define PIXOLET_TYPELIB_NAME "prjPixolet"
#define PIXOLET_TYPELIB_GUID "{CC23183C-FD81-44FA-8B44-DD5D827E5BD1}"
#define PIXOLET_CLSID "{8A3869D6-9F54-4C1D-9EFC-0BF14B288C5A}"
#define PIXOLET_IID_DEFAULT "{6769755D-4E44-4041-A136-34369FF7C32B}" /* _Pixolet */
#define PIXOLET_IID_EVENTS "{8D36F9FF-1999-4F65-B792-85738BF7818C}"  /* __Pixolet */

/* What DllGetClassObject hands out: makes controls of one class. */
typedef struct PixoletClassFactory {
    const char* classId; /* the class GUID */
    const char* progId;  /* the programmatic identifier */
    /* Makes a new control under parent (a QWidget*, or null for a top-level
     * one) and returns it as a QWidget*; null when no QApplication runs. The
     * control is new: the host follows with initProperties() for a control it
     * places for the first time, or readProperties() with its saved ones. */
    void* (*CreateInstance)(void* parent);
} PixoletClassFactory;

/* Writes the class's entry into the registry file ($PIXOLET_REGISTRY, else
 * prjPixolet/registry.ini in the user's configuration folder). */
PIXOLET_ENTRY int DllRegisterServer(void);
/* Removes the class's entry from the registry file; other entries stay. */
PIXOLET_ENTRY int DllUnregisterServer(void);
/* Hands out the factory for the class GUID (either case, both braces or
 * none) or the programmatic identifier (either case), each exactly; refuses
 * anything else with PIXOLET_E_CLASSNOTAVAILABLE and a null factory. */
PIXOLET_ENTRY int DllGetClassObject(const char* classId, const PixoletClassFactory** factory);
/* PIXOLET_S_OK while no control of the library lives, else PIXOLET_S_FALSE.
 * Once loaded, the library stays mapped to the end of the run (Qt keeps what
 * it registered), so unloading it on PIXOLET_S_OK and loading it again is
 * safe. */
PIXOLET_ENTRY int DllCanUnloadNow(void);

typedef int (*PixoletRegisterServerFn)(void);
typedef int (*PixoletUnregisterServerFn)(void);
typedef int (*PixoletGetClassObjectFn)(const char*, const PixoletClassFactory**);
typedef int (*PixoletCanUnloadNowFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* PIXOLET_ENTRY_H */

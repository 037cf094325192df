#pragma once

/* The engine's desktop interface: plain C, so that the Windows host needs none of the engine's own types.
 *
 * The engine is a DLL named MIV_ENGINE_LIBRARY_NAME that exports one function, MIV_ENGINE_ENTRY_SYMBOL, which
 * returns the table below for the interface version asked for, or NULL when it does not speak that version.
 * All functions run on the thread that owns the host's window unless told otherwise. Texts are NUL-terminated;
 * paths are wide texts (UTF-16 on Windows), everything else UTF-8.
 *
 * Elsewhere the same table is exported by the engine's shared library, with stand-ins for the Windows types:
 * a window is the native window id of the view, messages are never handled. */

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <wchar.h>
typedef struct MivNativeWindow_* HWND;
typedef struct MivNativeMonitor_* HMONITOR;
typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define MIV_ENGINE_INTERFACE_VERSION 1u
#define MIV_ENGINE_LIBRARY_NAME L"mivora_engine.dll"
#define MIV_ENGINE_ENTRY_SYMBOL "MivEngineGetInterface"

typedef struct MivViewController_ MivViewController; /* owns the engine and its view */
typedef struct MivEngine_ MivEngine;
typedef struct MivView_ MivView;
typedef struct MivPluginRegistrar_ MivPluginRegistrar;

/* What the engine starts from. The engine copies what it keeps; the caller's memory may go after the call. */
typedef struct MivEngineStartup {
    const wchar_t* assetsPath;
    const wchar_t* icuDataPath;
    const wchar_t* appLibraryPath;
    const char* entryPoint; /* empty or NULL: the application's default entry */
    size_t entryArgumentCount;
    const char* const* entryArguments;
} MivEngineStartup;

typedef void (*MivFrameCallback)(void* userData);
/* Every plugin library exports one function of this shape under its own name. */
typedef void (*MivPluginRegisterFunction)(MivPluginRegistrar* registrar);

typedef struct MivEngineInterface {
    uint32_t version;

    /* Starts the engine with `startup` in a view of width x height physical pixels. NULL on failure. */
    MivViewController* (*createViewController)(int width, int height, const MivEngineStartup* startup);
    /* Shuts the engine and its view down and frees the controller. */
    void (*destroyViewController)(MivViewController* controller);
    MivEngine* (*controllerEngine)(MivViewController* controller);
    MivView* (*controllerView)(MivViewController* controller);
    /* The view's child window, to be placed inside a top-level window. */
    HWND (*viewWindow)(MivView* view);
    /* Offers a message of the top-level window to the engine; nonzero when the engine handled it, with the
     * message's result in *result. */
    int (*handleTopLevelMessage)(
        MivViewController* controller, HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
    /* Draws a frame even when nothing changed. The first call runs the application's entry; when that fails, the
     * engine ends the thread's message loop with exit code 1 (PostQuitMessage(1)) and the window stays hidden. */
    void (*forceRedraw)(MivViewController* controller);
    void (*reloadSystemFonts)(MivEngine* engine);
    /* Runs `callback` once, after the next frame is drawn, on the window's thread. The first time, it runs when
     * the first page is built: the view draws that frame once the host's window is shown. */
    void (*setNextFrameCallback)(MivEngine* engine, MivFrameCallback callback, void* userData);
    /* The DPI of `monitor` (96 is 100 %). Needs no engine. */
    UINT (*monitorDpi)(HMONITOR monitor);
    /* Gives the plugin `name` its registrar and runs `entry` with it. */
    void (*registerPlugin)(MivEngine* engine, const char* name, MivPluginRegisterFunction entry);
    /* Rebinds the engine's output to the process's current standard output and error. Needs no engine. */
    void (*resyncOutputStreams)(void);
} MivEngineInterface;

typedef const MivEngineInterface* (*MivEngineEntryFunction)(uint32_t version);

#ifdef __cplusplus
}
#endif

/*
 * The ZNTA platform command library: the C entry points the option resolves by name after loading
 * the library (libzntacomm.so) with dlopen. A library that serves the option exports all three.
 *
 * All integers are fixed width; text is plain ASCII bytes. The library may call the redirect
 * callback on any thread of its own, so the callback must only queue the request (the option puts
 * it on its user-interface queue).
 */
#ifndef ORVX_ZNTA_COMM_H
#define ORVX_ZNTA_COMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sends one command to the platform controller and waits for its reply.
 *   board          0
 *   command        the command bytes (ASCII), NUL-terminated at command[commandLength]
 *   commandLength  the number of command bytes, without the NUL
 *   reply          the reply buffer, replySize (4096) bytes
 *   replyLength    out: the number of reply bytes written (at most replySize - 1); the library also
 *                  NUL-terminates the reply, but the length is what counts
 *   errorFlag      out: non-zero when the controller reported an error
 *   errorText      out: a NUL-terminated error text, at most errorTextSize (255) bytes; may be unused
 *   flags          0
 *   timeoutMs      how long to wait for the reply (10000)
 * Returns 0 when the command was sent and a reply read, else non-zero. */
typedef int32_t (*ZntaGpibSendFn)(int32_t board, const char* command, int32_t commandLength, char* reply,
                                  int32_t replySize, int32_t* replyLength, int32_t* errorFlag,
                                  char* errorText, int32_t errorTextSize, int32_t flags, int32_t timeoutMs);

/* A redirect request from the platform (a temperature request for the option's oven). wParam and
 * lParam are the request as the platform states it; bit 0 of wParam marks a temperature request. */
typedef void (*ZntaRedirectCallback)(void* ctx, int32_t wParam, int32_t lParam);

/* Registers `callback` (with `ctx`, passed back unchanged) for redirect requests. `message` is the
 * number the caller files the requests under (0x406); `flags` is 0. Returns a registration number
 * > 0 for UnregisterFromRedirects, or 0 / negative when the registration failed. */
typedef int32_t (*ZntaRegisterForRedirectsFn)(ZntaRedirectCallback callback, void* ctx, int32_t message,
                                              int32_t flags);

/* Ends a registration; the callback is not called after this returns. Returns 0 on success. */
typedef int32_t (*ZntaUnregisterFromRedirectsFn)(int32_t registration);

int32_t GpibSend(int32_t board, const char* command, int32_t commandLength, char* reply, int32_t replySize,
                 int32_t* replyLength, int32_t* errorFlag, char* errorText, int32_t errorTextSize,
                 int32_t flags, int32_t timeoutMs);
int32_t RegisterForRedirects(ZntaRedirectCallback callback, void* ctx, int32_t message, int32_t flags);
int32_t UnregisterFromRedirects(int32_t registration);

#ifdef __cplusplus
}
#endif

#endif /* ORVX_ZNTA_COMM_H */

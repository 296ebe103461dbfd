/* The messaging interface the client hands to the core's setupOnce().
 * Plain C so that the core, whatever it is written in, can use it. The core posts
 * UTF-8 texts to a numbered port from any of its threads; the client delivers them
 * on its event loop in the order posted. */
#ifndef ORVANE_CORE_MESSAGING_API_H
#define ORVANE_CORE_MESSAGING_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVANE_MESSAGING_API_VERSION 1

typedef struct OrvaneMessagingApi {
    /* ORVANE_MESSAGING_API_VERSION of the client that filled this in. */
    int32_t version;
    /* Thread-safe. Copies `utf8Text` before returning; answers 1 when the port
     * exists and the text was queued, 0 otherwise. */
    int32_t (*post)(int64_t port, const char *utf8Text);
} OrvaneMessagingApi;

#ifdef __cplusplus
}
#endif

#endif

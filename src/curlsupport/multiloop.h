#pragma once
// One libcurl transfer driven through the multi interface, so that whoever waits on it keeps the
// say: between libcurl's steps it is asked whether to go on (and may show how long the wait has
// lasted, or keep a window alive), and no wait on the network lasts longer than one slice.
#include <curl/curl.h>

#include <functional>

// Sets libcurl up for the process before its first handle; later calls do nothing. libcurl's
// setup is not thread-safe: the first call comes before any other thread uses libcurl.
void CurlGlobalInit();

// How RunMulti ended: the transfer is done, `stop` said stop, or the multi interface failed.
enum class MultiRunEnd { Done, Stopped, Failed };
struct MultiRun {
    MultiRunEnd end = MultiRunEnd::Done;
    CURLcode result = CURLE_OK; // Done: the transfer's code (CURLE_OK also when libcurl has
                                // nothing left to run without a word of its end)
    CURLMcode error = CURLM_OK; // Failed: the multi interface's code
};

// Runs the transfer added to `multi` until it is done: libcurl does what it can, then `stop` is
// asked (true: stop now, the transfer stays where it is), then the network is waited on for at
// most `sliceMs`, and again. The handle stays added; removing it is the caller's.
MultiRun RunMulti(CURLM *multi, int sliceMs, const std::function<bool()> &stop);

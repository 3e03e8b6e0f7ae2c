/*
 * Drives a libcurl transfer in slices: perform, collect finished messages, ask the stop callback,
 * then wait for the network.
 */
#include "multiloop.h"

void CurlGlobalInit()
{
    // A function-local static: its initialisation runs once, whoever calls first.
    static const CURLcode once = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)once;
}

MultiRun RunMulti(CURLM *multi, int sliceMs, const std::function<bool()> &stop)
{
    MultiRun run;
    for (;;) {
        int running = 0;
        const CURLMcode mrc = curl_multi_perform(multi, &running);
        if (mrc != CURLM_OK) {
            run.end = MultiRunEnd::Failed;
            run.error = mrc;
            return run;
        }
        bool done = false;
        int queued = 0;
        // Emptied before running is judged, since the transfer's result arrives here in the pass
        // that ends it.
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                run.result = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            return run;
        if (stop && stop()) {
            run.end = MultiRunEnd::Stopped;
            return run;
        }
        // Returns early on socket activity; sliceMs bounds how long stop goes unasked here.
        curl_multi_poll(multi, nullptr, 0, sliceMs, nullptr);
    }
}

// libcurl is loaded when the program first makes a request, not when it starts: its two dozen shared
// libraries would otherwise be mapped and relocated before the window can show. These are the libcurl
// functions the HTTP client calls; each forwards to the library, which the first call loads.
// Plain declarations: the type-checking macros would also rename the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace
{
struct CurlApi
{
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned, int, int*);
};

CurlApi s_api;
std::once_flag s_loaded;
bool s_bLoaded = false;

template <class F> void Bind(void* hLib, F& fn, const char* name)
{
    fn = reinterpret_cast<F>(dlsym(hLib, name));
    if (!fn)
    {
        std::fprintf(stderr, "Kestrelon: %s is missing from libcurl\n", name);
        std::abort();
    }
}

// A missing libcurl is a broken installation, as it was when the loader refused to start the program.
const CurlApi& Api()
{
    std::call_once(s_loaded,
                   []
                   {
                       void* hLib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
                       if (!hLib)
                       {
                           std::fprintf(stderr, "Kestrelon: cannot load libcurl: %s\n", dlerror());
                           std::abort();
                       }
                       Bind(hLib, s_api.global_init, "curl_global_init");
                       Bind(hLib, s_api.global_cleanup, "curl_global_cleanup");
                       Bind(hLib, s_api.easy_init, "curl_easy_init");
                       Bind(hLib, s_api.easy_cleanup, "curl_easy_cleanup");
                       Bind(hLib, s_api.easy_setopt, "curl_easy_setopt");
                       Bind(hLib, s_api.easy_getinfo, "curl_easy_getinfo");
                       Bind(hLib, s_api.multi_init, "curl_multi_init");
                       Bind(hLib, s_api.multi_cleanup, "curl_multi_cleanup");
                       Bind(hLib, s_api.multi_add_handle, "curl_multi_add_handle");
                       Bind(hLib, s_api.multi_remove_handle, "curl_multi_remove_handle");
                       Bind(hLib, s_api.multi_perform, "curl_multi_perform");
                       Bind(hLib, s_api.multi_info_read, "curl_multi_info_read");
                       Bind(hLib, s_api.multi_poll, "curl_multi_poll");
                       s_bLoaded = true;
                   });
    return s_api;
}
} // namespace

extern "C"
{
    CURLcode curl_global_init(long flags)
    {
        return Api().global_init(flags);
    }

    void curl_global_cleanup()
    {
        // Nothing to clean up in a library that was never loaded.
        if (s_bLoaded)
            s_api.global_cleanup();
    }

    CURL* curl_easy_init()
    {
        return Api().easy_init();
    }

    void curl_easy_cleanup(CURL* curl)
    {
        Api().easy_cleanup(curl);
    }

    CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
    {
        // The argument's type follows from the option's number, as libcurl itself reads it.
        va_list args;
        va_start(args, option);
        CURLcode result;
        if (option < CURLOPTTYPE_OBJECTPOINT)
            result = Api().easy_setopt(curl, option, va_arg(args, long));
        else if (option < CURLOPTTYPE_OFF_T)
            result = Api().easy_setopt(curl, option, va_arg(args, void*));
        else if (option < CURLOPTTYPE_BLOB)
            result = Api().easy_setopt(curl, option, va_arg(args, curl_off_t));
        else
            result = Api().easy_setopt(curl, option, va_arg(args, void*));
        va_end(args);
        return result;
    }

    CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
    {
        // Every piece of information is returned through one pointer.
        va_list args;
        va_start(args, info);
        void* pResult = va_arg(args, void*);
        va_end(args);
        return Api().easy_getinfo(curl, info, pResult);
    }

    CURLM* curl_multi_init()
    {
        return Api().multi_init();
    }

    CURLMcode curl_multi_cleanup(CURLM* multi)
    {
        return Api().multi_cleanup(multi);
    }

    CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
    {
        return Api().multi_add_handle(multi, curl);
    }

    CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
    {
        return Api().multi_remove_handle(multi, curl);
    }

    CURLMcode curl_multi_perform(CURLM* multi, int* running)
    {
        return Api().multi_perform(multi, running);
    }

    CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
    {
        return Api().multi_info_read(multi, queued);
    }

    CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned count, int timeoutMs, int* numFds)
    {
        return Api().multi_poll(multi, extra, count, timeoutMs, numFds);
    }
}

// Connects the HTTP client to the parts that start requests: the data library's http_get and
// http_post_string, and sprite and background loads from URLs.
#pragma once

void Http_InstallRequestHooks();

#pragma once

#include <string>
#include <string_view>

namespace net {

// A server's address as the game sees it: in a web page, `url` moved onto the host the page
// came from (its scheme made secure, wss:// or https://, when the page is), since a page reaches
// its servers where it was served; elsewhere, and for a page opened from a file, `url` as it is.
// The port and the path stay. For the defaults of addresses the player has not stored.
std::string on_page_host(std::string_view url);

// The rewrite itself: `url` ("ws://", "wss://", "http://" or "https://" HOST[:PORT][/PATH]) onto
// `page_host`, made secure when `secure_page`. A url of another kind comes back as it is.
std::string move_to_host(std::string_view url, std::string_view page_host, bool secure_page);

} // namespace net

/*
 * Returns the site's scheme and host, fixed at build time by CUIJIAN_SITE_BASE_URL.
 */
#include "engine/sites/site_base_url.h"

namespace cuijian {

Text SiteBaseUrl() { return CUIJIAN_SITE_BASE_URL; }

}  // namespace cuijian

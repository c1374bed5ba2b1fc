// The layout of a page as the transfers deliver it.
#pragma once

#include "import/PageSource.h"

// The geometry of the image's current page.
CPageSource::PageGeometry PageGeometryOf(const CPageTiffFile& page);

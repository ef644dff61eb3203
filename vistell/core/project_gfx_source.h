// Lets gfx read the loaded project: the picture banks in g_PictureBank, the
// languages and the panel's series. The project reader sets it when a
// project opens; the resets of the project's globals set it too, so that
// code drawing from banks a test filled reads them.
#pragma once

void UseLoadedProjectForGfx();

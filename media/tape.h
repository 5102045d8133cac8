// The tape unit: attaching tape images.
#pragma once

int tape_image_attach(unsigned int unit, const char *name);

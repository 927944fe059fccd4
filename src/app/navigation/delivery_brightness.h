#pragma once

// Light or dark: what the theme draws and what the status colours are chosen for.
enum class DeliveryBrightness { light, dark };

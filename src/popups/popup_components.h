#pragma once
// Registers the popup layer's component types for layouts.
void RegisterPopupComponents();

// The reports home arrives with the kit's sidebar frame.

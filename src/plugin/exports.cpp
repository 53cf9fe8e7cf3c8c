// placeholder until the module's exports land

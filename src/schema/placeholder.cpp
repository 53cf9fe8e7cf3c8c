// placeholder until the room's first class lands; remove it then

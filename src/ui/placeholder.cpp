// The user-interface library; its views are added one file each.
